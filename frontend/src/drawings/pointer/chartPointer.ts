// Turns presses, moves and releases on the main chart into drawings: points placed one
// click at a time, paths, one-click positions and notes, freehand strokes, the zoom box,
// the measure ruler, drags of whole drawings or single points, the replay's start pick and
// the context menu. Live feedback goes to the drawing primitive; the store sees only the
// finished change. Every gesture belongs to one pointer; a second pointer abandons it.

import type { IChartApi, ISeriesApi, MouseEventParams, SeriesType, Time } from 'lightweight-charts';
import { fromChartTime } from '../../kit/chinaTime';
import type { PlacedBadge } from '../../kit/eventBadges';
import { timeAtCoordinate } from '../../kit/timeAtCoordinate';
import { indexOfTime, logicalToTime, timeToLogical, type ChartBar } from '../../kit/tradingTime';
import type { AppStore } from '../../store/appStore';
import type { Candle, DrawingPoint, DrawingRecord } from '../../types';
import { creationStyle, FREEHAND_CLICKS, PATH_CLICKS, toolClicks } from '../catalog';
import { firstAtOrAfter, firstBarAtOrAfter } from '../figures';
import { magnetSnap } from '../magnet';
import { pathVertices, positionPoints } from '../placement';
import type { DrawingsPrimitive } from '../render/DrawingsPrimitive';
import { priceScaleWidth } from './priceScaleWidth';

// Where a right-click asks for the chart's menu, and the drawing it hit.
export interface ContextMenuState {
  clientX: number;
  clientY: number;
  price: number;
  time: number;
  hitDrawingId: string | null;
}

export interface HoveredBadge {
  badge: PlacedBadge;
  // Badge centre relative to the pane container.
  x: number;
}

// What the pointer layer needs of the chart pane (the chart controller has all of it).
export interface PointerChart {
  readonly chart: IChartApi;
  readonly mainSeries: ISeriesApi<SeriesType> | null;
  readonly drawings: DrawingsPrimitive;
  readonly eventBadges: { hitTestBadge(x: number, y: number): PlacedBadge | null };
  visibleBars(): readonly ChartBar[];
}

export interface PointerHooks {
  onMenu(menu: ContextMenuState): void;
  onCloseMenu(): void;
  onHoverBadge(b: HoveredBadge | null): void;
  onBoxZoomed(on: boolean): void;
  onPlacedCount(n: number): void;
}

// A freehand stroke adds a sample once the pointer moved this far from the last one.
export const STROKE_STEP_PX = 5;
const PRESS_TOLERANCE = 8;
const DOUBLE_CLICK_TOLERANCE = 10;

interface Local {
  x: number;
  y: number;
}

type Gesture =
  | { kind: 'zoom'; pointerId: number; start: DrawingPoint; current: DrawingPoint }
  | { kind: 'stroke'; pointerId: number; tool: string; samples: DrawingPoint[]; last: Local }
  | {
      kind: 'drag';
      pointerId: number;
      id: string;
      anchor: number | null;
      startLogical: number;
      startY: number;
      startPrice: number;
      points: DrawingPoint[];
      logicals: number[];
      rows: (number | null)[];
    };

type Interaction = Pick<ReturnType<IChartApi['options']>, 'handleScroll' | 'handleScale'>;

const samePoints = (a: readonly DrawingPoint[], b: readonly DrawingPoint[]) =>
  a.length === b.length && a.every((p, i) => p.time === b[i].time && Math.abs(p.price - b[i].price) <= 1e-9);

export class ChartPointer {
  // Points of the drawing being placed, and of the measure ruler.
  placed: DrawingPoint[] = [];
  measure: DrawingPoint[] = [];
  private gesture: Gesture | null = null;
  private down = new Set<number>();
  private consumed = false;
  private savedInteraction: Interaction | null = null;
  private hovered: PlacedBadge | null = null;
  private pointerPoint: DrawingPoint | null = null;

  constructor(
    private readonly pane: PointerChart,
    private readonly container: HTMLElement,
    private readonly store: () => AppStore,
    private readonly hooks: PointerHooks,
  ) {}

  // ---- geometry ----

  private get chart(): IChartApi {
    return this.pane.chart;
  }

  private scaleWidth(side: 'left' | 'right'): number {
    return priceScaleWidth(this.chart, side);
  }

  // The pointer relative to the main pane's drawing area.
  private local(e: { clientX: number; clientY: number }): Local {
    const rect = this.container.getBoundingClientRect();
    return { x: e.clientX - rect.left - this.scaleWidth('left'), y: e.clientY - rect.top };
  }

  // Whether a pane position lies on a price axis or the time axis (their real sides and sizes).
  private onAxis(p: Local): boolean {
    const rect = this.container.getBoundingClientRect();
    const left = this.scaleWidth('left');
    const right = this.scaleWidth('right');
    let timeAxis = 0;
    try {
      timeAxis = this.chart.timeScale().height();
    } catch {
      timeAxis = 0;
    }
    const x = p.x + left;
    return x < left || x >= rect.width - right || p.y >= rect.height - timeAxis;
  }

  private mainPaneHeight(): number {
    try {
      return this.chart.panes()[0]?.getHeight() ?? Infinity;
    } catch {
      return Infinity;
    }
  }

  private priceAt(y: number): number | null {
    const series = this.pane.mainSeries;
    if (!series || y < 0 || y > this.mainPaneHeight()) return null;
    const p = series.coordinateToPrice(y);
    return p === null || !Number.isFinite(p) ? null : p;
  }

  private priceToY = (price: number): number | null => {
    const y = this.pane.mainSeries?.priceToCoordinate(price);
    return y === null || y === undefined || !Number.isFinite(y) ? null : y;
  };

  // A pane position as a drawing point, magnet applied; none where the row has no price.
  toPoint(p: Local): DrawingPoint | null {
    const price = this.priceAt(p.y);
    if (price === null || !this.pane.mainSeries) return null;
    const bars = this.pane.visibleBars();
    const time = timeAtCoordinate(this.chart, bars, p.x);
    return magnetSnap(bars, time, price, this.store().magnetMode, this.priceToY, p.y);
  }

  private logicalAt(x: number): number | null {
    const l = this.chart.timeScale().coordinateToLogical(x);
    return l === null || !Number.isFinite(l) ? null : l;
  }

  // ---- chart interaction ----

  private interactionOff(): void {
    if (this.savedInteraction) return;
    const o = this.chart.options();
    this.savedInteraction = structuredClone({ handleScroll: o.handleScroll, handleScale: o.handleScale });
    this.chart.applyOptions({ handleScroll: false, handleScale: false });
  }

  // Gives the chart back the scrolling and scaling it was configured with.
  private interactionOn(): void {
    if (!this.savedInteraction) return;
    this.chart.applyOptions(this.savedInteraction);
    this.savedInteraction = null;
  }

  private capture(pointerId: number): void {
    try {
      this.container.setPointerCapture(pointerId);
    } catch {
      /* the pointer is gone already */
    }
  }

  private release(pointerId: number): void {
    try {
      if (this.container.hasPointerCapture(pointerId)) this.container.releasePointerCapture(pointerId);
    } catch {
      /* not captured */
    }
  }

  // ---- what the primitive shows ----

  private showDraft(): void {
    const draftPoints = this.placed.length > 0 && this.pointerPoint ? [...this.placed, this.pointerPoint] : this.placed;
    const measurePoints = this.measure.length === 1 && this.pointerPoint ? [this.measure[0], this.pointerPoint] : this.measure;
    this.pane.drawings.setGesture({ draftPoints, measurePoints });
  }

  private setPlaced(points: DrawingPoint[]): void {
    this.placed = points;
    this.hooks.onPlacedCount(points.length);
  }

  // The active tool or symbol changed: nothing placed survives it.
  resetPlacing(): void {
    this.measure = [];
    this.pointerPoint = null;
    this.setPlaced([]);
    if (!this.gesture) this.pane.drawings.setGesture({});
  }

  // ---- handlers ----

  pointerDown(e: PointerEvent): void {
    if (!(e.target instanceof Node) || !this.container.contains(e.target)) return;
    this.hooks.onCloseMenu();
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    this.down.add(e.pointerId);
    if (this.down.size >= 2) {
      this.abandon();
      return;
    }
    const p = this.local(e);
    if (this.onAxis(p)) return;
    const s = this.store();
    if (s.replay.selectingCutPoint && s.candles.length > 0) {
      this.consume(e);
      this.pickReplayStart(p.x, s);
      return;
    }
    const tool = s.activeTool;
    if (tool === 'crosshair') {
      this.pressWithCrosshair(e, p, s);
      return;
    }
    const point = this.toPoint(p);
    if (!point) return;
    this.consume(e);
    if (tool === 'measure') {
      if (this.measure.length === 1) {
        this.measure = [this.measure[0], point];
        this.showDraft();
        s.setActiveTool('crosshair');
      } else {
        this.measure = [point];
        this.showDraft();
        // The hint counts the ruler's points.
        this.hooks.onPlacedCount(1);
      }
      return;
    }
    if (tool === 'zoom_box' || toolClicks(tool) === FREEHAND_CLICKS) {
      this.capture(e.pointerId);
      this.interactionOff();
      if (tool === 'zoom_box') {
        this.gesture = { kind: 'zoom', pointerId: e.pointerId, start: point, current: point };
        this.pane.drawings.setGesture({ draftPoints: [point, point] });
      } else {
        this.gesture = { kind: 'stroke', pointerId: e.pointerId, tool, samples: [point], last: p };
        this.pane.drawings.setGesture({ draftPoints: [point] });
      }
      return;
    }
    this.place(tool, point, s);
  }

  // The chart must not see this press, nor its mouse-down (stopped in mouseDown when the
  // browser still sends one); its default (moving the focus) would close a note's editor
  // that the press has just opened.
  private consume(e: Event): void {
    this.consumed = true;
    e.stopPropagation();
    e.preventDefault();
  }

  private place(tool: string, point: DrawingPoint, s: AppStore): void {
    if (tool === 'long_position' || tool === 'short_position') {
      s.addDrawing(tool, positionPoints(tool, point, this.pane.visibleBars()));
      return;
    }
    if (tool === 'text_note') {
      const id = s.addDrawing(tool, [point], creationStyle(tool));
      this.store().setEditingTextId(id);
      return;
    }
    const clicks = toolClicks(tool);
    if (clicks === 1) {
      s.addDrawing(tool, [point], creationStyle(tool));
      return;
    }
    const placed = [...this.placed, point];
    if (clicks !== PATH_CLICKS && placed.length >= clicks) {
      this.setPlaced([]);
      this.pointerPoint = null;
      this.pane.drawings.setGesture({});
      s.addDrawing(tool, placed, creationStyle(tool));
      return;
    }
    this.setPlaced(placed);
    this.showDraft();
  }

  private pressWithCrosshair(e: PointerEvent, p: Local, s: AppStore): void {
    if (this.measure.length > 0) {
      this.measure = [];
      this.showDraft();
    }
    const hit = this.pane.drawings.hitTestDrawing(p.x, p.y, PRESS_TOLERANCE);
    if (!hit) {
      if (s.selectedDrawingId !== null) s.setSelectedDrawingId(null);
      return;
    }
    s.setSelectedDrawingId(hit.id);
    const d = s.drawings.find((x) => x.id === hit.id);
    if (!d || d.locked || s.drawingsLocked) return;
    const logical = this.logicalAt(p.x);
    const price = this.priceAt(p.y);
    if (logical === null || price === null) return;
    this.consume(e);
    this.capture(e.pointerId);
    this.interactionOff();
    const bars = this.pane.visibleBars();
    this.gesture = {
      kind: 'drag',
      pointerId: e.pointerId,
      id: d.id,
      anchor: hit.anchorIndex,
      startLogical: logical,
      startY: p.y,
      startPrice: price,
      points: d.points.map((q) => ({ time: q.time, price: q.price })),
      logicals: d.points.map((q) => timeToLogical(bars, q.time)),
      rows: d.points.map((q) => this.priceToY(q.price)),
    };
  }

  private pickReplayStart(x: number, s: AppStore): void {
    const candles = s.candles;
    const bars = this.pane.visibleBars();
    const t = this.chart.timeScale().coordinateToTime(x);
    const unix = typeof t === 'number' ? fromChartTime(t) : null;
    const index = unix !== null && indexOfTime(bars, unix) >= 0 ? nearestCandleIndex(candles, unix) : Math.floor(candles.length / 2);
    s.enterReplayAtIndex(index);
  }

  mouseDown(e: MouseEvent): void {
    if (this.consumed) e.stopPropagation();
  }

  pointerMove(e: PointerEvent): void {
    if (this.down.size >= 2) return;
    const g = this.gesture;
    if (!g) {
      this.hoverBadge(e);
      return;
    }
    if (e.pointerId !== g.pointerId) return;
    const p = this.local(e);
    if (g.kind === 'zoom') {
      const point = this.toPoint(p);
      if (!point) return;
      g.current = point;
      this.pane.drawings.setGesture({ draftPoints: [g.start, point] });
    } else if (g.kind === 'stroke') {
      if (Math.hypot(p.x - g.last.x, p.y - g.last.y) < STROKE_STEP_PX) return;
      const point = this.toPoint(p);
      if (!point) return;
      g.samples.push(point);
      g.last = p;
      this.pane.drawings.setGesture({ draftPoints: [...g.samples] });
    } else {
      const points = this.dragPoints(g, p);
      if (points) this.showDragged(g.id, points);
    }
  }

  private hoverBadge(e: PointerEvent): void {
    if (e.buttons !== 0) return;
    const p = this.local(e);
    const badge = this.pane.eventBadges.hitTestBadge(p.x, p.y);
    if (badge === this.hovered) return;
    this.hovered = badge;
    this.hooks.onHoverBadge(badge ? { badge, x: badge.x + this.scaleWidth('left') } : null);
  }

  pointerLeave(): void {
    if (this.hovered) this.hooks.onHoverBadge(null);
    this.hovered = null;
  }

  // The dragged drawing's points for the pointer at `p`, or none when it maps nowhere.
  private dragPoints(g: Extract<Gesture, { kind: 'drag' }>, p: Local): DrawingPoint[] | null {
    if (g.anchor !== null) {
      const point = this.toPoint(p);
      if (!point) return null;
      return g.points.map((q, i) => (i === g.anchor ? point : q));
    }
    const logical = this.logicalAt(p.x);
    const price = this.priceAt(p.y);
    if (logical === null) return null;
    const bars = this.pane.visibleBars();
    const dBars = logical - g.startLogical;
    const dRow = p.y - g.startY;
    const dPrice = price === null ? 0 : price - g.startPrice;
    return g.points.map((q, i) => {
      const time = dBars === 0 ? q.time : logicalToTime(bars, g.logicals[i] + dBars);
      if (dRow === 0) return { time, price: q.price };
      const row = g.rows[i];
      const moved = row === null ? null : this.pane.mainSeries?.coordinateToPrice(row + dRow);
      return { time, price: moved !== null && moved !== undefined && Number.isFinite(moved) ? moved : q.price + dPrice };
    });
  }

  private showDragged(id: string, points: DrawingPoint[]): void {
    const drawings = this.store().drawings.map((d): DrawingRecord => (d.id === id ? { ...d, points } : d));
    this.pane.drawings.setGesture({ drawings });
  }

  // Pointer-up (commit) or pointer-cancel (no commit).
  finish(e: PointerEvent, commit: boolean): void {
    this.down.delete(e.pointerId);
    this.consumed = false;
    const g = this.gesture;
    if (!g || g.pointerId !== e.pointerId) return;
    this.gesture = null;
    this.release(e.pointerId);
    this.interactionOn();
    const s = this.store();
    if (g.kind === 'zoom') {
      this.pane.drawings.setGesture({});
      if (commit) this.zoomTo(g.start, this.toPoint(this.local(e)) ?? g.current, s);
      return;
    }
    if (g.kind === 'stroke') {
      this.pane.drawings.setGesture({});
      if (commit && g.samples.length >= 2) s.addDrawing(g.tool, g.samples, creationStyle(g.tool));
      return;
    }
    const points = commit ? this.dragPoints(g, this.local(e)) : null;
    // The store's drawings are shown again (with the change when one is saved).
    this.pane.drawings.setGesture({});
    if (points && !samePoints(points, g.points)) s.updateDrawing(g.id, { points });
  }

  private zoomTo(a: DrawingPoint, b: DrawingPoint, s: AppStore): void {
    const bars = this.pane.visibleBars();
    const n = bars.length;
    if (n < 2) return;
    const t0 = Math.min(a.time, b.time);
    const t1 = Math.max(a.time, b.time);
    if (t1 > t0) {
      let first = firstBarAtOrAfter(bars, t0);
      if (first >= n) first = 0;
      const last = firstBarAtOrAfter(bars, Math.floor(t1) + 1) - 1;
      const to = (last > first ? last : Math.min(n - 1, first + 4)) + 1;
      this.chart.timeScale().setVisibleLogicalRange({ from: Math.max(0, first - 1), to });
      this.hooks.onBoxZoomed(true);
    }
    if (!s.stayInDrawingMode) s.setActiveTool('crosshair');
  }

  doubleClick(e: MouseEvent): void {
    const s = this.store();
    if (s.activeTool === 'path') {
      this.finishPath();
      return;
    }
    if (s.activeTool !== 'crosshair') return;
    const p = this.local(e);
    const hit = this.pane.drawings.hitTestDrawing(p.x, p.y, DOUBLE_CLICK_TOLERANCE);
    const d = hit ? s.drawings.find((x) => x.id === hit.id) : undefined;
    if (!d || (d.tool_type !== 'text_note' && d.tool_type !== 'callout')) return;
    s.setSelectedDrawingId(d.id);
    s.setEditingTextId(null);
    s.setTextModalId(d.id);
  }

  // Adds the path being placed when it has two vertices; answers whether it did.
  finishPath(): boolean {
    const s = this.store();
    if (s.activeTool !== 'path' || this.placed.length < 2) return false;
    const vertices = pathVertices(this.placed);
    if (vertices.length < 2) {
      this.setPlaced(vertices);
      this.showDraft();
      return false;
    }
    this.setPlaced([]);
    this.pointerPoint = null;
    this.pane.drawings.setGesture({});
    s.addDrawing('path', vertices, creationStyle('path'));
    return true;
  }

  contextMenu(e: MouseEvent): void {
    e.preventDefault();
    const p = this.local(e);
    const s = this.store();
    const bars = this.pane.visibleBars();
    const price = this.priceAt(p.y) ?? bars[bars.length - 1]?.close ?? 0;
    const hit = this.pane.drawings.hitTestDrawing(p.x, p.y, PRESS_TOLERANCE);
    if (hit) s.setSelectedDrawingId(hit.id);
    this.hooks.onMenu({
      clientX: e.clientX,
      clientY: e.clientY,
      price,
      time: timeAtCoordinate(this.chart, bars, p.x),
      hitDrawingId: hit?.id ?? null,
    });
  }

  // The chart's crosshair moved: the draft and the ruler follow the snapped pointer.
  crosshairMove(param: MouseEventParams<Time>): void {
    if (this.placed.length === 0 && this.measure.length !== 1) return;
    const pt = param.point;
    const point = pt && (param.paneIndex ?? 0) === 0 ? this.toPoint({ x: pt.x, y: pt.y }) : null;
    if (!point) return;
    this.pointerPoint = point;
    this.showDraft();
  }

  // Two pointers down: every gesture is dropped and the chart gets its touch gestures back.
  private abandon(): void {
    const g = this.gesture;
    this.gesture = null;
    if (g) this.release(g.pointerId);
    this.interactionOn();
    this.consumed = false;
    if (g) this.pane.drawings.setGesture({});
  }

  dispose(): void {
    this.abandon();
  }
}

// The candle nearest in time (the later one on a tie).
export function nearestCandleIndex(candles: readonly Candle[], t: number): number {
  const lo = firstAtOrAfter(candles, t, (c) => c.time);
  if (lo >= candles.length) return candles.length - 1;
  if (lo > 0 && t - candles[lo - 1].time < candles[lo].time - t) return lo - 1;
  return lo;
}
