// A chart pane for unit tests of the pointer layer: bar i sits at x = 10 i, price p at
// y = 300 - 10 p, the main pane is 374 px high above a 26 px time axis, and the real
// drawing primitive is attached to it. Presses and moves are plain event objects.

import type { IChartApi, ISeriesApi, SeriesAttachedParameter, SeriesType, Time } from 'lightweight-charts';
import { fromChartTime, toChartTime } from '../../kit/chinaTime';
import { barsOf, type ChartBar } from '../../kit/tradingTime';
import type { AppStoreApi } from '../../store/appStore';
import type { Candle } from '../../types';
import { drawingStateOf } from '../drawingState';
import { DrawingsPrimitive } from '../render/DrawingsPrimitive';
import { estimateTextWidth } from '../render/textLayout';
import { ChartPointer, type PointerChart, type PointerHooks } from './chartPointer';

export const BAR_PX = 10;
const PANE_HEIGHT = 374;
const TIME_AXIS = 26;

export interface FakeOptions {
  leftScale?: number; // width of a visible left price scale
  rightScale?: number; // width of a visible right price scale
  width?: number;
}

export function fakePane(store: AppStoreApi, candles: readonly Candle[], o: FakeOptions = {}) {
  const width = o.width ?? 800;
  const left = o.leftScale ?? 0;
  const right = o.rightScale ?? (o.leftScale ? 0 : 68);
  const bars: ChartBar[] = barsOf(candles);
  const applied: Record<string, unknown>[] = [];
  let options: Record<string, unknown> = {
    handleScroll: { mouseWheel: true, pressedMouseMove: true, horzTouchDrag: true, vertTouchDrag: true },
    handleScale: { axisPressedMouseMove: { time: true, price: false }, axisDoubleClickReset: { time: true, price: true }, mouseWheel: true, pinch: true },
  };
  let visibleRange: { from: number; to: number } | null = null;
  const indexAt = (x: number) => x / BAR_PX;
  const timeScale = {
    height: () => TIME_AXIS,
    width: () => width - left - right,
    coordinateToLogical: (x: number) => indexAt(x),
    logicalToCoordinate: (l: number) => l * BAR_PX,
    coordinateToTime: (x: number) => {
      const i = indexAt(x);
      return Number.isInteger(i) && i >= 0 && i < bars.length ? toChartTime(bars[i].ts) : null;
    },
    timeToCoordinate: (t: number) => {
      const i = bars.findIndex((b) => b.ts === fromChartTime(t));
      return i < 0 ? null : i * BAR_PX;
    },
    getVisibleRange: () => null,
    getVisibleLogicalRange: () => ({ from: 0, to: (width - left - right) / BAR_PX }),
    subscribeVisibleLogicalRangeChange: () => {},
    unsubscribeVisibleLogicalRangeChange: () => {},
    setVisibleLogicalRange: (r: { from: number; to: number }) => {
      visibleRange = r;
    },
  };
  const scale = (w: number) => ({ options: () => ({ visible: w > 0 }), width: () => w });
  const chart = {
    timeScale: () => timeScale,
    priceScale: (side: string) => scale(side === 'left' ? left : right),
    panes: () => [{ getHeight: () => PANE_HEIGHT }],
    options: () => options,
    applyOptions: (patch: Record<string, unknown>) => {
      applied.push(patch);
      options = { ...options, ...patch };
    },
    subscribeCrosshairMove: () => {},
    unsubscribeCrosshairMove: () => {},
  } as unknown as IChartApi;
  const series = {
    priceToCoordinate: (p: number) => 300 - 10 * p,
    coordinateToPrice: (y: number) => (300 - y) / 10,
  } as unknown as ISeriesApi<SeriesType>;

  const drawings = new DrawingsPrimitive(estimateTextWidth);
  drawings.attached({ chart, series, requestUpdate: () => {} } as unknown as SeriesAttachedParameter<Time>);
  const pane: PointerChart = {
    chart,
    mainSeries: series,
    drawings,
    eventBadges: { hitTestBadge: () => null },
    visibleBars: () => bars,
  };
  // The store's drawings reach the primitive as the chart controller pushes them.
  const push = () => drawings.setStoreState(drawingStateOf(store.getState(), bars));
  push();
  const unsubscribePush = store.subscribe(push);

  const container = document.createElement('div');
  container.getBoundingClientRect = () =>
    ({ left: 0, top: 0, width, height: PANE_HEIGHT + TIME_AXIS, right: width, bottom: PANE_HEIGHT + TIME_AXIS, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
  document.body.appendChild(container);

  const events = { menus: [] as unknown[], zoomed: [] as boolean[], counts: [] as number[] };
  const hooks: PointerHooks = {
    onMenu: (m) => events.menus.push(m),
    onCloseMenu: () => {},
    onHoverBadge: () => {},
    onBoxZoomed: (on) => events.zoomed.push(on),
    onPlacedCount: (n) => events.counts.push(n),
  };
  const pointer = new ChartPointer(pane, container, () => store.getState(), hooks);
  const unsubscribeTool = store.subscribe((next, prev) => {
    if (next.activeTool !== prev.activeTool) pointer.resetPlacing();
  });

  // Events at a bar position and price (pane coordinates), on the container.
  const at = (bar: number, price: number) => ({ clientX: left + bar * BAR_PX, clientY: 300 - 10 * price });
  const ev = (pos: { clientX: number; clientY: number }, extra: Record<string, unknown> = {}) => {
    let stopped = false;
    return {
      target: container,
      pointerId: 1,
      pointerType: 'mouse',
      button: 0,
      buttons: 1,
      detail: 1,
      ...pos,
      ...extra,
      stopPropagation: () => {
        stopped = true;
      },
      preventDefault: () => {},
      get stopped() {
        return stopped;
      },
    } as unknown as PointerEvent & { stopped: boolean };
  };
  const press = (bar: number, price: number, extra: Record<string, unknown> = {}) => {
    const e = ev(at(bar, price), extra);
    pointer.pointerDown(e);
    return e;
  };
  const move = (bar: number, price: number, extra: Record<string, unknown> = {}) => pointer.pointerMove(ev(at(bar, price), extra));
  const release = (bar: number, price: number, extra: Record<string, unknown> = {}, commit = true) =>
    pointer.finish(ev(at(bar, price), { buttons: 0, ...extra }), commit);
  const click = (bar: number, price: number, extra: Record<string, unknown> = {}) => {
    press(bar, price, extra);
    release(bar, price, extra);
  };

  return {
    pointer,
    pane,
    bars,
    drawings,
    container,
    events,
    options: () => options,
    applied,
    visibleRange: () => visibleRange,
    at,
    ev,
    press,
    move,
    release,
    click,
    dispose: () => {
      unsubscribePush();
      unsubscribeTool();
      container.remove();
    },
  };
}
