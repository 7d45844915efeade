// Paints the user's drawings of the active symbol, the drawing being placed and the
// measure ruler on top of the main pane, and answers which drawing is under a point.
// Screen points are computed whenever the chart updates its views (pans, zooms, new data)
// or the state changes; painting only reads them.

import type { IChartApi, IPrimitivePaneRenderer, IPrimitivePaneView, ISeriesApi, PrimitivePaneViewZOrder, SeriesType, Time } from 'lightweight-charts';
import type { DrawingAnalyticsResult, DrawingPoint, DrawingRecord } from '../../types';
import { toChartTime } from '../../kit/chinaTime';
import { SeriesPrimitive } from '../../kit/primitiveBase';
import { indexOfTime, timeToLogical, type ChartBar } from '../../kit/tradingTime';
import { hitTestItems, type DrawingHit } from './hitTest';
import { buildItems, type ItemSource, type PaneMapper, type RenderItem } from './items';
import { paintItem } from './paint';
import { paintContext } from './paintContext';
import { setPaintArea } from './paintKit';
import { canvasMeasure, type MeasureText } from './textLayout';

export interface DrawingsState extends ItemSource {
  bars: readonly ChartBar[];
  // The instrument's price decimals for labels (2 when absent).
  priceDecimals?: number;
  // Drawing id -> the back end's analytics; an update without it keeps the last one.
  analyticsMap?: Readonly<Record<string, DrawingAnalyticsResult>>;
}

// What the pointer layer shows while a gesture is under way, over the store's state.
export interface GestureView {
  drawings?: readonly DrawingRecord[];
  draftPoints?: readonly DrawingPoint[];
  measurePoints?: readonly DrawingPoint[];
}

const isNoGesture = (g: GestureView) => !g.drawings && !g.draftPoints && !g.measurePoints;

const EMPTY: DrawingsState = {
  drawings: [],
  bars: [],
  selectedId: null,
  editingTextId: null,
  allVisible: true,
  draftTool: 'crosshair',
  draftPoints: [],
  measurePoints: [],
};

// Where x goes when the chart can place nothing.
const NO_PLACE_X = 80;
const MEMO_LIMIT = 256;

export class DrawingsPrimitive extends SeriesPrimitive {
  private base: DrawingsState = EMPTY;
  private gesture: GestureView = {};
  private state: DrawingsState = EMPTY;
  private analytics: Readonly<Record<string, DrawingAnalyticsResult>> = {};
  // Drawings shown with points of a gesture: the back end's analytics describe their old points.
  private moved = new Set<string>();
  private items: RenderItem[] = [];
  private memo = new Map<string, unknown>();
  private memoBars: readonly ChartBar[] | null = null;
  private map: PaneMapper | null = null;
  private visibleTimes: { from: number; to: number } | null = null;
  // The chart asks for a view update on every pointer move; the items are rebuilt once
  // before they are next painted or hit-tested.
  private stale = true;
  private readonly view: IPrimitivePaneView;

  constructor(private readonly measure: MeasureText = canvasMeasure) {
    super();
    this.view = {
      zOrder: (): PrimitivePaneViewZOrder => 'top',
      renderer: () => this.renderer(),
    };
  }

  // ---- state ----

  setState(state: DrawingsState): void {
    this.base = state;
    this.gesture = {};
    this.apply();
  }

  // The store's side of the state (the controller pushes it on every change).
  setStoreState(state: DrawingsState): void {
    this.base = state;
    this.apply();
  }

  // The gesture's side: replaces the previous gesture view whole ({} shows the store's).
  // No gesture in place of none changes nothing (and costs no repaint).
  setGesture(view: GestureView): void {
    if (isNoGesture(view) && isNoGesture(this.gesture)) return;
    this.gesture = view;
    this.apply();
  }

  currentState(): DrawingsState {
    return this.state;
  }

  renderedItems(): readonly RenderItem[] {
    this.fresh();
    return this.items;
  }

  private apply(): void {
    const g = this.gesture;
    this.state = {
      ...this.base,
      drawings: g.drawings ?? this.base.drawings,
      draftPoints: g.draftPoints ?? this.base.draftPoints,
      measurePoints: g.measurePoints ?? this.base.measurePoints,
    };
    if (this.base.analyticsMap) this.analytics = this.base.analyticsMap;
    const own = new Set(this.base.drawings);
    this.moved = new Set((g.drawings ?? []).filter((d) => !own.has(d)).map((d) => d.id));
    this.stale = true;
    this.redraw();
  }

  // ---- hit testing ----

  hitTestDrawing(x: number, y: number, tolerance = 8): DrawingHit | null {
    if (!this.state.allVisible) return null;
    this.fresh();
    return hitTestItems(this.items, x, y, tolerance);
  }

  // ---- the chart's side ----

  protected onAttached(): void {
    this.stale = true;
  }

  protected onDetached(): void {
    this.items = [];
    this.map = null;
  }

  updateAllViews(): void {
    this.stale = true;
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [this.view];
  }

  // The pane mapping of the current view (null before the primitive is attached).
  mapper(): PaneMapper | null {
    this.fresh();
    return this.map;
  }

  private fresh(): void {
    if (this.stale) this.rebuild();
  }

  private rebuild(): void {
    this.stale = false;
    if (!this.chart || !this.series) {
      this.items = [];
      this.map = null;
      return;
    }
    if (this.memoBars !== this.state.bars) {
      this.memo.clear();
      this.memoBars = this.state.bars;
    }
    this.map = this.makeMapper(this.chart, this.series, this.state.bars);
    this.visibleTimes = this.timesOnScreen(this.chart, this.state.bars);
    this.items = buildItems(this.state, this.map, this.measure);
  }

  private timesOnScreen(chart: IChartApi, bars: readonly ChartBar[]): { from: number; to: number } | null {
    const r = chart.timeScale().getVisibleLogicalRange();
    if (!r || bars.length === 0) return null;
    const last = bars.length - 1;
    const from = Math.floor(r.from);
    const to = Math.ceil(r.to);
    return {
      from: from < 0 ? -Infinity : bars[Math.min(last, from)].ts,
      to: to > last ? Infinity : bars[Math.max(0, to)].ts,
    };
  }

  private makeMapper(chart: IChartApi, series: ISeriesApi<SeriesType>, bars: readonly ChartBar[]): PaneMapper {
    const scale = chart.timeScale();
    const n = bars.length;
    const xs = new Map<number, number | null>();
    const byTime = (i: number) => scale.timeToCoordinate(toChartTime(bars[i].ts) as Time);
    // Bar i is at logical position i unless other series (compare lines) added times of
    // their own; then the chart is asked by time.
    const aligned = n > 0 && byTime(0) === scale.logicalToCoordinate(0 as never) && byTime(n - 1) === scale.logicalToCoordinate((n - 1) as never);
    const barX = (i: number): number | null => {
      if (aligned) return scale.logicalToCoordinate(i as never);
      let x = xs.get(i);
      if (x === undefined) {
        x = byTime(i) ?? scale.logicalToCoordinate(i as never);
        xs.set(i, x);
      }
      return x;
    };
    let spacing: number | null = null;
    const step = () => {
      if (spacing === null) {
        const a = scale.logicalToCoordinate(0 as never);
        const b = scale.logicalToCoordinate(1 as never);
        spacing = a !== null && b !== null ? b - a : 0;
      }
      return spacing;
    };
    const shareOfRange = (t: number): number => {
      const r = scale.getVisibleRange();
      const from = Number(r?.from);
      const to = Number(r?.to);
      if (!Number.isFinite(from) || !Number.isFinite(to) || to <= from) return NO_PLACE_X;
      return ((toChartTime(t) - from) / (to - from)) * scale.width();
    };
    return {
      barX,
      timeToX: (t) => {
        if (n === 0) return shareOfRange(t);
        const exact = indexOfTime(bars, t);
        if (exact >= 0) return barX(exact) ?? shareOfRange(t);
        const pos = timeToLogical(bars, t);
        const i = Math.floor(pos);
        if (i >= 0 && i < n - 1) {
          const x0 = barX(i);
          if (x0 === null) return shareOfRange(t);
          const x1 = barX(i + 1) ?? x0;
          return x0 + (x1 - x0) * (pos - i);
        }
        const at = pos < 0 ? 0 : n - 1;
        const x0 = barX(at);
        return x0 === null ? shareOfRange(t) : x0 + (pos - at) * step();
      },
      priceToY: (price) => {
        const y = series.priceToCoordinate(price);
        return y === null || !Number.isFinite(y) ? null : y;
      },
      yToPrice: (y) => {
        const p = series.coordinateToPrice(y);
        return p === null || !Number.isFinite(p) ? null : p;
      },
    };
  }

  // ---- painting ----

  private renderer(): IPrimitivePaneRenderer | null {
    this.fresh();
    if (!this.chart || !this.map || this.items.length === 0) return null;
    const items = this.items;
    const map = this.map;
    const bars = this.state.bars;
    const visibleTimes = this.visibleTimes;
    const moved = this.moved;
    const memo = <T>(key: string, compute: () => T): T => {
      if (this.memo.has(key)) return this.memo.get(key) as T;
      // A dragged volume tool asks for a new range every frame.
      if (this.memo.size > MEMO_LIMIT) this.memo.clear();
      const v = compute();
      this.memo.set(key, v);
      return v;
    };
    return {
      draw: (target) =>
        target.useMediaCoordinateSpace(({ context, mediaSize }) => {
          if (mediaSize.width <= 0 || mediaSize.height <= 0) return;
          setPaintArea(mediaSize, this.state.priceDecimals ?? 2);
          for (const item of items) {
            paintItem(
              paintContext(context, mediaSize, item, { bars, map, analytics: moved.has(item.id) ? undefined : this.analytics[item.id], memo, visibleTimes }),
            );
          }
          setPaintArea(null);
        }),
    };
  }
}
