// Owns the chart of one pane: creates it, follows the store, rebuilds every series when
// what they show changes (at most once per animation frame; series that stay the same
// apart from their data are kept and given it anew), keeps the visible range steady
// across rebuilds, lays out sub-panes, and hosts the five drawing primitives of the main
// series.

import {
  AreaSeries,
  BarSeries,
  BaselineSeries,
  CandlestickSeries,
  createChart,
  createSeriesMarkers,
  HistogramSeries,
  LineSeries,
  type IChartApi,
  type ISeriesApi,
  type ISeriesMarkersPluginApi,
  type ISeriesPrimitive,
  type LogicalRange,
  type MouseEventParams,
  type SeriesMarker,
  type SeriesType,
  type Time,
} from 'lightweight-charts';
import type { AppStore, AppStoreApi } from '../store/appStore';
import { contextKey } from '../store/chartGuard';
import type { PineOverlay } from '../store/pineSlice';
import type { Candle, HoveredBar } from '../types';
import { appearanceOptions, creationOptions } from './chartAppearance';
import { fromChartTime, toChartTime } from '../kit/chinaTime';
import { saveCanvasAsPng, screenshotFileName } from '../kit/download';
import { instrumentPrecision } from '../kit/precision';
import { referencePrice } from '../lib/demoQuote';
import { drawingStateOf } from '../drawings/drawingState';
import { DrawingsPrimitive } from '../drawings/render/DrawingsPrimitive';
import { EventBadgesPrimitive } from './primitives/EventBadgesPrimitive';
import { PriceLinesPrimitive } from './primitives/PriceLinesPrimitive';
import { VolumeProfilePrimitive } from './primitives/VolumeProfilePrimitive';
import { buildSeriesPlan, resultsForBars, visibleCandlesOf, type PlannedSeries, type SeriesKind } from './seriesPlan';
import { capturedFractions, loadFractions, saveFractions, stretchFactors, type Fractions } from './subpanes';
import { barsOf, type ChartBar } from '../kit/tradingTime';
import { defaultPlacement, placeAfterRebuild, presetPlacement, type RangePlacement, type ViewMemory } from './viewRange';

const DEFINITIONS = {
  Candlestick: CandlestickSeries,
  Bar: BarSeries,
  Line: LineSeries,
  Area: AreaSeries,
  Baseline: BaselineSeries,
  Histogram: HistogramSeries,
} as const;

// What the Pine overlays add to a chart, handed in by the app: a primitive over the main
// series that paints the overlays, and for each rebuild bar colours, markers on the main
// series and plot series from the given pane number on.
export interface PineChartLayer {
  createOverlay(): PineOverlayPaint;
  overlays(s: AppStore): PineOverlay[];
  barColors(s: AppStore): ReadonlyMap<number, string>;
  markers(s: AppStore): SeriesMarker<Time>[];
  plotSeries(s: AppStore, firstPane: number): { series: PlannedSeries[]; paneKeys: string[] };
}

export interface PineOverlayPaint extends ISeriesPrimitive<Time> {
  setState(bars: readonly ChartBar[], overlays: readonly PineOverlay[]): void;
  // What it painted last, by kind.
  readonly bundle: Record<'strips' | 'fills' | 'boxes' | 'lines' | 'shapes' | 'labels', readonly unknown[]>;
}

export interface ChartHooks {
  // Measured tops of the sub-panes by key, relative to the container.
  onPaneTops(tops: Record<string, number>): void;
  onToast(text: string): void;
  onBoxZoomReset(): void;
  now?: () => number;
}

export interface BarLookupEntry {
  candle: Candle;
  prevClose: number;
}

// Everything a rebuild reads; a change of any of them rebuilds.
const REBUILD_KEYS = [
  'activeSymbol',
  'timeframe',
  'adjust',
  'candles',
  'candlesContextKey',
  'transformedCandles',
  'transformedCandlesContext',
  'events',
  'chartStyle',
  'showVolume',
  'showEvents',
  'indicators',
  'computedIndicators',
  'computedIndicatorsContext',
  'mountedScripts',
  'compareSeries',
  'replay',
  'priceScalePosition',
  'scalePriceOnly',
  'showLastValueLabel',
  'showPriceLine',
  'colorScheme',
  'theme',
] as const satisfies readonly (keyof AppStore)[];

const APPEARANCE_KEYS = [
  'theme',
  'timeframe',
  'priceScaleMode',
  'autoScale',
  'invertScale',
  'lockPriceToBarRatio',
  'priceScalePosition',
  'showGridLines',
] as const satisfies readonly (keyof AppStore)[];

const PRICE_LINE_KEYS = [
  'alerts',
  'positions',
  'snapshots',
  'dataSource',
  'showAlertLines',
  'showPositionLine',
  'activeSymbol',
  'colorScheme',
  'theme',
] as const satisfies readonly (keyof AppStore)[];

const DRAWING_KEYS = [
  'drawings',
  'drawingAnalytics',
  'drawingAnalyticsContext',
  'selectedDrawingId',
  'editingTextId',
  'drawingsHidden',
  'activeTool',
  'magnetMode',
] as const satisfies readonly (keyof AppStore)[];

// Bars kept before the view in series that hold a window of their points: a rebuild keeps
// two screens (at least REBUILD_MARGIN_BARS), so that a switch hands the chart few points;
// the first scroll back towards the window's start widens it by WIDEN_MARGIN_BARS (at least
// four screens), so that widening happens a few times at most.
const REBUILD_MARGIN_BARS = 300;
const WIDEN_MARGIN_BARS = 1500;
const WINDOW_STEP = 500;
const rebuildMargin = (width: number) => Math.max(REBUILD_MARGIN_BARS, 2 * width);
const widenMargin = (width: number) => Math.max(WIDEN_MARGIN_BARS, 4 * Math.max(10, width));

const changed = (a: AppStore, b: AppStore, keys: readonly (keyof AppStore)[]) => keys.some((k) => a[k] !== b[k]);

// Options of the main series that follow its data (the instrument's decimals, the
// baseline's first close): a kept series takes them anew.
const MAIN_DATA_OPTIONS = ['priceFormat', 'baseValue'];

// Plain data compared by value; functions by identity.
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

// The same series apart from its data (and the options named in `free`).
function sameShape(a: PlannedSeries, b: PlannedSeries, free: readonly string[] = []): boolean {
  if (a.role !== b.role || a.kind !== b.kind || a.pane !== b.pane || a.owner !== b.owner) return false;
  const ka = Object.keys(a.options);
  if (ka.length !== Object.keys(b.options).length) return false;
  return ka.every((k) => k in b.options && (free.includes(k) || sameValue(a.options[k], b.options[k])));
}

// The options of `b` that differ from `a`'s, or null.
function changedKeys(a: PlannedSeries, b: PlannedSeries): Record<string, unknown> | null {
  let out: Record<string, unknown> | null = null;
  for (const [k, v] of Object.entries(b.options)) if (!sameValue(a.options[k], v)) (out ??= {})[k] = v;
  return out;
}

export interface SeriesInfo {
  role: PlannedSeries['role'];
  kind: SeriesKind;
  pane: number;
  priceScaleId: string;
  points: number;
  owner?: string;
  color?: string;
  precision?: number;
  firstTime?: number;
  lastTime?: number;
  lastValue?: number;
}

export class ChartController {
  readonly chart: IChartApi;
  readonly volumeProfile = new VolumeProfilePrimitive();
  readonly pineOverlay: PineOverlayPaint;
  readonly eventBadges = new EventBadgesPrimitive();
  readonly drawings = new DrawingsPrimitive();
  readonly priceLines = new PriceLinesPrimitive();

  mainSeries: ISeriesApi<SeriesType> | null = null;
  private volumeSeries: ISeriesApi<SeriesType> | null = null;
  private extraSeries: { series: ISeriesApi<SeriesType>; plan: PlannedSeries }[] = [];
  private mainPlan: PlannedSeries | null = null;
  private volumePlan: PlannedSeries | null = null;
  private markers: ISeriesMarkersPluginApi<Time> | null = null;
  private paneKeys: string[] = ['main'];
  private fractions: Fractions;
  private memory: ViewMemory | null = null;
  // The context of the bars on the chart.
  private shownContext = '';
  private paneTops: Record<string, number> = {};
  private bars: ChartBar[] = [];
  private visible: Candle[] = [];
  // Built on the first hover after a rebuild.
  private lookup: Map<number, BarLookupEntry> | null = null;
  private precision = 2;
  private lockCrosshair = false;
  private pendingRange: { from: number; to: number } | null = null;
  private windowed: { series: ISeriesApi<SeriesType>; data: Record<string, unknown>[] }[] = [];
  private windowStart = 0;
  private rebuilding = false;
  private disposed = false;
  private lastRangeNonce = 0;
  private pendingPreset: string | null = null;
  private dirty = false;
  private frameBusy = false;
  private unsubscribe: () => void;
  private resizeObserver: ResizeObserver | null = null;
  private rafIds = new Set<number>();
  rebuildCount = 0;
  // Rebuilds that kept the series on the chart and gave them new data.
  refillCount = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly store: AppStoreApi,
    private readonly hooks: ChartHooks,
    private readonly pine: PineChartLayer,
  ) {
    this.pineOverlay = pine.createOverlay();
    this.fractions = loadFractions();
    this.chart = createChart(container, {
      ...creationOptions(),
      width: container.clientWidth || 600,
      height: container.clientHeight || 400,
    });
    this.applyAppearance();
    this.chart.timeScale().subscribeVisibleLogicalRangeChange(this.onRangeChange);
    this.chart.subscribeCrosshairMove(this.onCrosshairMove);
    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver((entries) => {
        const box = entries[entries.length - 1]?.contentRect;
        if (!box || box.width <= 0 || box.height <= 0) return;
        this.chart.resize(Math.floor(box.width), Math.floor(box.height));
        this.onFrame(() => this.measurePaneTops());
      });
      this.resizeObserver.observe(container);
    }
    container.addEventListener('pointerup', this.onPointerUp);
    container.addEventListener('pointermove', this.onPointerMove);

    // Range requests made before this pane existed are not for it.
    this.lastRangeNonce = store.getState().rangeRequest?.nonce ?? 0;
    this.unsubscribe = store.subscribe((next, prev) => this.onStoreChange(next, prev));
    this.pushPriceLines();
    this.requestRebuild();
  }

  dispose(): void {
    this.disposed = true;
    this.unsubscribe();
    this.resizeObserver?.disconnect();
    this.container.removeEventListener('pointerup', this.onPointerUp);
    this.container.removeEventListener('pointermove', this.onPointerMove);
    for (const id of this.rafIds) cancelAnimationFrame(id);
    this.rafIds.clear();
    this.mainSeries = null;
    this.volumeSeries = null;
    this.extraSeries = [];
    this.markers = null;
    this.chart.remove();
  }

  // ---- store ----

  private onStoreChange(next: AppStore, prev: AppStore): void {
    if (changed(next, prev, REBUILD_KEYS)) this.requestRebuild();
    if (changed(next, prev, APPEARANCE_KEYS)) this.applyAppearance();
    // While the bars of another context are shown (new ones loading), the new context's
    // drawings and price lines wait for the rebuild that brings its bars: over the old
    // bars they would be wrong, and each push repaints every pane.
    const shown = contextKey(next) === this.shownContext;
    if (shown && changed(next, prev, PRICE_LINE_KEYS)) this.pushPriceLines();
    if (shown && changed(next, prev, DRAWING_KEYS)) this.pushDrawingState();
    if (next.rangeRequest && next.rangeRequest.nonce !== this.lastRangeNonce) {
      this.lastRangeNonce = next.rangeRequest.nonce;
      this.pendingPreset = next.rangeRequest.preset;
      this.applyPendingPreset();
    }
    if (next.resetViewNonce !== prev.resetViewNonce && next.resetViewNonce > 0) this.resetView();
    if (next.screenshotNonce !== prev.screenshotNonce && next.screenshotNonce !== 0) void this.screenshot();
  }

  // A rebuild runs in a microtask (so a burst of changes in one task costs one), and at
  // most once per animation frame: changes while a frame is busy wait for the next one.
  requestRebuild(): void {
    this.dirty = true;
    if (this.frameBusy) return;
    queueMicrotask(() => this.flush());
  }

  // A rebuild that drew nothing (no bars yet, or another context's still loading) leaves the
  // frame free: the bars that follow are drawn at once, not a frame later.
  private flush(): void {
    if (!this.dirty || this.disposed || this.frameBusy) return;
    this.dirty = false;
    if (!this.rebuild()) return;
    this.frameBusy = true;
    this.onFrame(() => {
      this.frameBusy = false;
      if (this.dirty) this.flush();
    });
  }

  private onFrame(f: () => void): void {
    if (typeof requestAnimationFrame === 'undefined') {
      setTimeout(f, 16);
      return;
    }
    const id = requestAnimationFrame(() => {
      this.rafIds.delete(id);
      if (!this.disposed) f();
    });
    this.rafIds.add(id);
  }

  // ---- rebuild ----

  // Whether it rebuilt.
  private rebuild(): boolean {
    const s = this.store.getState();
    const key = contextKey(s);
    const visible = visibleCandlesOf(s.candles, s.replay);
    if (visible.length === 0 || (s.candlesContextKey && s.candlesContextKey !== key)) return false;
    this.rebuildCount++;
    this.rebuilding = true;
    try {
      this.captureShares();
      const prevRange = this.currentRange();

      if (visible !== this.visible) this.bars = barsOf(visible);
      this.visible = visible;
      this.lookup = null;
      this.precision = instrumentPrecision(s.activeSymbol.thscode, visible);
      const results = resultsForBars(s);

      const plan = buildSeriesPlan({
        chartStyle: s.chartStyle,
        colorScheme: s.colorScheme,
        priceScalePosition: s.priceScalePosition,
        showLastValueLabel: s.showLastValueLabel,
        showPriceLine: s.showPriceLine,
        scalePriceOnly: s.scalePriceOnly,
        showVolume: s.showVolume,
        replayActive: s.replay.active,
        visibleCandles: visible,
        bars: this.bars,
        transformedCandles: results.transformedCandles,
        indicators: s.indicators,
        computedIndicators: results.computedIndicators,
        compareSeries: s.compareSeries,
        barColors: this.pine.barColors(s),
        precision: this.precision,
      });
      // Pine plot series take the sub-panes after the built-in indicators.
      const pine = this.pine.plotSeries(s, plan.paneKeys.length);
      const extras = [...plan.compare, ...plan.indicators, ...pine.series];
      // Pine markers, sorted by time.
      const markers = [...this.pine.markers(s)].sort((a, b) => Number(a.time) - Number(b.time));

      // Where the view goes: the series that follow the bars get their data from a little
      // before it (see REBUILD_MARGIN_BARS).
      const viewKey = `${key}|${s.replay.active ? 'R' : 'N'}`;
      const placement = placeAfterRebuild(this.memory, prevRange, viewKey, this.bars);
      const width = placement.kind === 'fit' ? 0 : placement.to - placement.from;
      this.windowStart = placement.kind === 'fit' ? 0 : this.windowFor(placement.from, rebuildMargin(width));

      if (this.sameSeries(plan.main, plan.volume, extras)) {
        this.refill(plan.main, plan.volume, extras, markers);
        this.refillCount++;
      } else {
        this.removeSeries();
        this.addAll(plan.main, plan.volume, extras, markers);
      }
      this.pushDrawingState();
      this.pushPrimitiveState(s);

      this.paneKeys = [...plan.paneKeys, ...pine.paneKeys];
      this.dropSparePanes();
      this.restoreAutoScale(s);
      this.applyPaneHeights();
      this.onFrame(() => this.measurePaneTops());

      this.place(placement);
      this.memory = { viewKey, firstTime: this.bars[0].ts, count: this.bars.length, bars: this.bars };
      this.shownContext = key;
      this.pushPriceLines();
    } finally {
      this.rebuilding = false;
    }
    this.applyPendingPreset();
    return true;
  }

  private primitiveOrder(): ISeriesPrimitive<Time>[] {
    return [this.volumeProfile, this.pineOverlay, this.eventBadges, this.drawings, this.priceLines];
  }

  private addAll(main: PlannedSeries, volume: PlannedSeries | null, extras: PlannedSeries[], markers: SeriesMarker<Time>[]): void {
    // Main series with its primitives, in this order, then the markers.
    this.mainPlan = main;
    this.mainSeries = this.addPlanned(main);
    for (const p of this.primitiveOrder()) this.mainSeries.attachPrimitive(p);
    if (markers.length > 0) this.markers = createSeriesMarkers(this.mainSeries, markers);
    if (volume) {
      this.volumePlan = volume;
      this.volumeSeries = this.addWindowed(volume);
      this.volumeSeries.priceScale().applyOptions({ scaleMargins: { top: 0.8, bottom: 0 } });
    }
    for (const p of extras) {
      this.extraSeries.push({ series: p.role === 'compare' ? this.addPlanned(p) : this.addWindowed(p), plan: p });
    }
  }

  // Whether the chart holds these series already (the same kinds, panes, owners and
  // options, in this order), so that new data is all that changes.
  private sameSeries(main: PlannedSeries, volume: PlannedSeries | null, extras: PlannedSeries[]): boolean {
    if (!this.mainSeries || !this.mainPlan || !sameShape(this.mainPlan, main, MAIN_DATA_OPTIONS)) return false;
    if ((this.volumeSeries === null) !== (volume === null)) return false;
    if (volume && (!this.volumePlan || !sameShape(this.volumePlan, volume))) return false;
    return this.extraSeries.length === extras.length && extras.every((p, i) => sameShape(this.extraSeries[i].plan, p));
  }

  // Gives the series on the chart their new data; what a rebuild from scratch draws.
  private refill(main: PlannedSeries, volume: PlannedSeries | null, extras: PlannedSeries[], markers: SeriesMarker<Time>[]): void {
    const mainSeries = this.mainSeries as ISeriesApi<SeriesType>;
    // Emptied first, so that each series' new data only joins the bar times the main
    // series brings back (the library's cost of new data for a series that holds some
    // grows with every point of every series).
    for (const e of this.extraSeries) e.series.setData([]);
    this.volumeSeries?.setData([]);
    mainSeries.setData([]);
    const changedOptions = changedKeys(this.mainPlan as PlannedSeries, main);
    if (changedOptions) mainSeries.applyOptions(changedOptions as never);
    this.mainPlan = main;
    mainSeries.setData(main.data as never);
    if (markers.length > 0) {
      if (this.markers) this.markers.setMarkers(markers);
      else this.markers = createSeriesMarkers(mainSeries, markers);
    } else if (this.markers) {
      this.detachMarkers();
    }
    this.windowed = [];
    if (volume && this.volumeSeries) {
      this.volumePlan = volume;
      this.setWindowed(this.volumeSeries, volume);
    }
    extras.forEach((p, i) => {
      const e = this.extraSeries[i];
      e.plan = p;
      if (p.role === 'compare') e.series.setData(p.data as never);
      else this.setWindowed(e.series, p);
    });
    // The price scales measure their labels afresh, as they do when their series are
    // replaced: the axes take their new widths in the paint that applies the new range.
    for (const pane of this.chart.panes()) for (const side of ['left', 'right'] as const) pane.priceScale(side).applyOptions({});
  }

  private addPlanned(p: PlannedSeries): ISeriesApi<SeriesType> {
    const series = this.chart.addSeries(DEFINITIONS[p.kind] as never, p.options as never, p.pane) as ISeriesApi<SeriesType>;
    series.setData(p.data as never);
    return series;
  }

  // Series whose points follow the bars (volume, indicators, Pine plots) hold only the
  // points from `windowStart` on: the chart's cost of a first paint grows with every point
  // it holds, and the view rarely reaches far back. Scrolling towards the window's start
  // widens it (see WIDEN_MARGIN_BARS).
  private addWindowed(p: PlannedSeries): ISeriesApi<SeriesType> {
    const series = this.addPlanned({ ...p, data: this.windowOf(p.data) });
    this.windowed.push({ series, data: p.data });
    return series;
  }

  private setWindowed(series: ISeriesApi<SeriesType>, p: PlannedSeries): void {
    series.setData(this.windowOf(p.data) as never);
    this.windowed.push({ series, data: p.data });
  }

  private windowFor(from: number, margin: number): number {
    return Math.max(0, Math.floor((from - margin) / WINDOW_STEP) * WINDOW_STEP);
  }

  private windowOf(data: Record<string, unknown>[]): Record<string, unknown>[] {
    if (this.windowStart <= 0 || this.windowStart >= this.bars.length) return data;
    const start = toChartTime(this.bars[this.windowStart].ts);
    let lo = 0;
    let hi = data.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((data[mid].time as number) < start) lo = mid + 1;
      else hi = mid;
    }
    return lo === 0 ? data : data.slice(lo);
  }

  private widenWindow(from: number, width: number): void {
    if (this.windowStart <= 0 || from >= this.windowStart + Math.max(200, width)) return;
    const next = this.windowFor(from, widenMargin(width));
    if (next >= this.windowStart) return;
    this.windowStart = next;
    const rebuilding = this.rebuilding;
    this.rebuilding = true;
    try {
      for (const w of this.windowed) w.series.setData(this.windowOf(w.data) as never);
    } finally {
      this.rebuilding = rebuilding;
    }
  }

  // The panes outlive their series: the new series go into the same panes, whose sizes and
  // price scales then stay as they were (new panes would be laid out twice in the next
  // paint, resizing every canvas). Panes left without series are dropped after the rebuild.
  private removeSeries(): void {
    for (const pane of this.chart.panes()) pane.setPreserveEmptyPane(true);
    const main = this.mainSeries;
    if (main) {
      for (const p of this.primitiveOrder()) {
        try {
          main.detachPrimitive(p);
        } catch {
          /* already gone with its series */
        }
      }
    }
    this.detachMarkers();
    for (const s of [main, this.volumeSeries, ...this.extraSeries.map((e) => e.series)]) {
      if (!s) continue;
      try {
        this.chart.removeSeries(s);
      } catch {
        /* already removed */
      }
    }
    this.mainSeries = null;
    this.volumeSeries = null;
    this.volumePlan = null;
    this.extraSeries = [];
    this.windowed = [];
  }

  private detachMarkers(): void {
    try {
      this.markers?.detach();
    } catch {
      /* gone */
    }
    this.markers = null;
  }

  private dropSparePanes(): void {
    const panes = this.chart.panes();
    for (let i = panes.length - 1; i > 0 && panes[i].getSeries().length === 0; i--) this.chart.removePane(i);
    for (const pane of this.chart.panes()) pane.setPreserveEmptyPane(false);
  }

  // The chart turns automatic scaling back on in every scale its series leave; each pane's
  // scale follows the chosen setting again.
  private restoreAutoScale(s: AppStore): void {
    const auto = s.autoScale && !s.lockPriceToBarRatio;
    this.chart.panes().forEach((pane, i) => {
      const scale = pane.priceScale(i === 0 ? s.priceScalePosition : 'right');
      if (scale.options().autoScale !== auto) scale.applyOptions({ autoScale: auto });
    });
  }

  private pushPrimitiveState(s: AppStore): void {
    const dark = s.theme === 'dark';
    this.volumeProfile.setState({
      candles: this.visible,
      timeframe: s.timeframe,
      indicators: s.indicators,
      colorScheme: s.colorScheme,
      isDark: dark,
    });
    this.pineOverlay.setState(this.bars, this.pine.overlays(s));
    this.eventBadges.setState({ events: s.events, barTimes: this.bars.map((b) => b.ts), visible: s.showEvents, isDark: dark });
  }

  private pushDrawingState(): void {
    this.drawings.setStoreState(drawingStateOf(this.store.getState(), this.bars));
  }

  // The last price: the active instrument's quote when usable (a demo quote only beside
  // demo bars), else the last bar's close.
  lastPrice(): number | null {
    const s = this.store.getState();
    const last = this.visible[this.visible.length - 1];
    return referencePrice(s.snapshots[s.activeSymbol.thscode], s.dataSource, last ? last.close : null);
  }

  private pushPriceLines(): void {
    const s = this.store.getState();
    const code = s.activeSymbol.thscode;
    this.priceLines.setData({
      alerts: s.alerts.filter((a) => a.symbol === code),
      position: s.positions[code] ?? null,
      lastPrice: this.lastPrice(),
      showAlertLines: s.showAlertLines,
      showPositionLine: s.showPositionLine,
      colorScheme: s.colorScheme,
      isDark: s.theme === 'dark',
      precision: this.precision,
    });
  }

  // ---- appearance ----

  private applyAppearance(): void {
    const s = this.store.getState();
    this.chart.applyOptions(appearanceOptions(s, this.lockCrosshair));
  }

  setLockCrosshair(on: boolean): void {
    this.lockCrosshair = on;
    this.applyAppearance();
  }

  // ---- visible range ----

  // The chart applies a range at its next paint; until then the range asked for is the
  // one that counts (a second rebuild within the same frame must not read the old one).
  private place(p: RangePlacement): void {
    const n = this.bars.length;
    const target = p.kind === 'fit' ? { from: 0, to: n - 1 + this.chart.timeScale().options().rightOffset } : p;
    this.widenWindow(target.from, target.to - target.from);
    if (p.kind === 'fit') this.chart.timeScale().fitContent();
    else this.chart.timeScale().setVisibleLogicalRange({ from: p.from, to: p.to });
    this.pendingRange = { from: target.from, to: target.to };
  }

  private currentRange(): { from: number; to: number } | null {
    return this.pendingRange ?? this.chart.timeScale().getVisibleLogicalRange();
  }

  private applyPendingPreset(): void {
    if (this.pendingPreset === null || this.bars.length === 0 || !this.mainSeries) return;
    const preset = this.pendingPreset;
    this.pendingPreset = null;
    this.hooks.onBoxZoomReset();
    this.place(presetPlacement(preset, this.bars.length));
  }

  resetView(): void {
    this.hooks.onBoxZoomReset();
    this.chart.priceScale('right').applyOptions({ autoScale: true });
    if (this.bars.length > 0) this.place(defaultPlacement(this.bars.length));
    this.hooks.onToast('已重置图表视图');
  }

  fitAll(): void {
    this.chart.timeScale().fitContent();
  }

  private onRangeChange = (range: LogicalRange | null) => {
    if (this.rebuilding) return;
    // The chart has applied what was asked for (or the user moved it since).
    this.pendingRange = null;
    if (!range || this.bars.length === 0) return;
    this.widenWindow(range.from, range.to - range.from);
    if (range.from < 20) void this.store.getState().loadMoreHistory();
  };

  // ---- screenshot ----

  private async screenshot(): Promise<void> {
    try {
      const s = this.store.getState();
      const canvas = this.chart.takeScreenshot();
      await saveCanvasAsPng(canvas, screenshotFileName(s.activeSymbol.ticker, s.timeframe, (this.hooks.now ?? Date.now)()));
    } catch {
      /* a failed screenshot is ignored */
    }
  }

  // ---- sub-panes ----

  private applyPaneHeights(): void {
    const panes = this.chart.panes();
    if (panes.length !== this.paneKeys.length) return;
    const factors = stretchFactors(this.paneKeys, this.fractions);
    panes.forEach((pane, i) => pane.setStretchFactor(factors[i]));
  }

  private captureShares(): void {
    const panes = this.chart.panes();
    if (panes.length < 2 || panes.length !== this.paneKeys.length) return;
    const next = capturedFractions(
      this.paneKeys,
      panes.map((p) => p.getStretchFactor()),
      this.fractions,
    );
    if (next) {
      this.fractions = next;
      saveFractions(next);
    }
  }

  private measurePaneTops(): void {
    const panes = this.chart.panes();
    const tops: Record<string, number> = {};
    const base = this.container.getBoundingClientRect().top;
    let sum = 0;
    panes.forEach((pane, i) => {
      const el = pane.getHTMLElement();
      const h = pane.getHeight();
      if (i > 0 && i < this.paneKeys.length) {
        const top = el && el.getBoundingClientRect().height > 0 ? el.getBoundingClientRect().top - base : sum;
        tops[this.paneKeys[i]] = Math.round(top);
      }
      sum += h;
    });
    const keys = Object.keys(tops);
    const old = this.paneTops;
    const same = keys.length === Object.keys(old).length && keys.every((k) => k in old && Math.abs(old[k] - tops[k]) <= 0.5);
    if (same) return;
    this.paneTops = tops;
    this.hooks.onPaneTops(tops);
  }

  private onPointerUp = () => {
    this.captureShares();
    this.measurePaneTops();
  };

  private onPointerMove = (e: PointerEvent) => {
    if ((e.buttons & 1) === 1 && this.paneKeys.length > 1) this.measurePaneTops();
  };

  // ---- crosshair ----

  private onCrosshairMove = (param: MouseEventParams<Time>) => {
    const set = this.store.getState().setHoveredBar;
    if (param.time === undefined || typeof param.time !== 'number') {
      if (this.store.getState().hoveredBar !== null) set(null);
      return;
    }
    const entry = this.barLookup().get(fromChartTime(param.time));
    if (!entry) return;
    set(hoveredBarOf(entry));
  };

  // ---- what the pane's overlays and tests read ----

  visibleBars(): readonly ChartBar[] {
    return this.bars;
  }

  visibleCandleList(): readonly Candle[] {
    return this.visible;
  }

  barLookup(): ReadonlyMap<number, BarLookupEntry> {
    if (!this.lookup) {
      const v = this.visible;
      this.lookup = new Map(v.map((c, i) => [c.time, { candle: c, prevClose: i > 0 ? v[i - 1].close : c.open }]));
    }
    return this.lookup;
  }

  pricePrecision(): number {
    return this.precision;
  }

  // The markers on the main series, at their real times.
  seriesMarkers(): { time: number; text: string }[] {
    return (this.markers?.markers() ?? []).map((m) => ({ time: fromChartTime(Number(m.time)), text: m.text ?? '' }));
  }

  keys(): readonly string[] {
    return this.paneKeys;
  }

  seriesInfo(): SeriesInfo[] {
    const info = (series: ISeriesApi<SeriesType>, plan: PlannedSeries): SeriesInfo => {
      const data = series.data();
      const opts = series.options() as { priceScaleId?: string; priceFormat?: { precision?: number }; color?: string };
      return {
        role: plan.role,
        kind: plan.kind,
        pane: series.getPane().paneIndex(),
        priceScaleId: opts.priceScaleId ?? '',
        points: data.length,
        owner: plan.owner,
        color: opts.color,
        precision: opts.priceFormat?.precision,
        firstTime: data.length > 0 ? fromChartTime(Number(data[0].time)) : undefined,
        lastTime: data.length > 0 ? fromChartTime(Number(data[data.length - 1].time)) : undefined,
        lastValue: lastValueOf(data[data.length - 1]),
      };
    };
    const out: SeriesInfo[] = [];
    if (this.mainSeries && this.mainPlan) out.push(info(this.mainSeries, this.mainPlan));
    if (this.volumeSeries) out.push(info(this.volumeSeries, { role: 'volume', kind: 'Histogram', pane: 0, options: {}, data: [] }));
    for (const e of this.extraSeries) out.push(info(e.series, e.plan));
    return out;
  }

  paneLayout(): { key: string; height: number; stretch: number; top: number | null; autoScale: boolean }[] {
    const side = this.store.getState().priceScalePosition;
    return this.chart.panes().map((p, i) => ({
      key: this.paneKeys[i] ?? `?${i}`,
      height: p.getHeight(),
      stretch: p.getStretchFactor(),
      top: i === 0 ? 0 : (this.paneTops[this.paneKeys[i]] ?? null),
      autoScale: p.priceScale(i === 0 ? side : 'right').options().autoScale,
    }));
  }
}

function lastValueOf(point: unknown): number | undefined {
  const p = point as { close?: number; value?: number } | undefined;
  return p?.close ?? p?.value;
}

export function hoveredBarOf({ candle, prevClose }: BarLookupEntry): HoveredBar {
  const change = candle.close - prevClose;
  return { ...candle, change, changePct: prevClose > 0 ? (change / prevClose) * 100 : 0 };
}
