// A read-only view of the mounted chart for the browser tests and the developer tools
// (window.__quorvelChart), like the store's window.__quorvelStore.

import { TickMarkType, type Time, type TimeScaleOptions } from 'lightweight-charts';
import type { ChartController } from './chartController';

export interface ChartDebug {
  logicalRange(): { from: number; to: number } | null;
  paneLayout(): ReturnType<ChartController['paneLayout']>;
  series(): ReturnType<ChartController['seriesInfo']>;
  rebuilds(): number;
  // Of those, the rebuilds that kept the series on the chart and gave them new data.
  refills(): number;
  precision(): number;
  // The price-scale mode the chart applied to its visible scale (0 normal, 1 log, 2 percent, 3 indexed).
  scaleMode(): number;
  priceLines(): ReturnType<ChartController['priceLines']['lastLayout']>;
  // The drawings the drawing primitive paints, by id.
  drawings(): string[];
  badges(): { x: number; y: number; kind: string; time: number }[];
  markers(): ReturnType<ChartController['seriesMarkers']>;
  // How many of each kind the Pine overlay primitive painted last.
  pineDrawn(): Record<'strips' | 'fills' | 'boxes' | 'lines' | 'shapes' | 'labels', number>;
  // The axis and crosshair labels of the main series' bar at `index`, formatted the way
  // the chart formats them from the time it holds.
  timeLabels(index: number): { tick: string | null; crosshair: string } | null;
}

declare global {
  interface Window {
    __quorvelChart?: ChartDebug;
  }
}

export function registerChartDebug(c: ChartController): () => void {
  const debug: ChartDebug = {
    logicalRange: () => {
      const r = c.chart.timeScale().getVisibleLogicalRange();
      return r ? { from: r.from, to: r.to } : null;
    },
    paneLayout: () => c.paneLayout(),
    series: () => c.seriesInfo(),
    rebuilds: () => c.rebuildCount,
    refills: () => c.refillCount,
    precision: () => c.pricePrecision(),
    scaleMode: () => {
      const side = c.chart.priceScale('left').options().visible ? 'left' : 'right';
      return c.chart.priceScale(side).options().mode;
    },
    priceLines: () => c.priceLines.lastLayout(),
    drawings: () => c.drawings.currentState().drawings.map((d) => d.id),
    badges: () => c.eventBadges.placedBadges().map((b) => ({ x: b.x, y: b.y, kind: b.event.kind, time: b.event.time })),
    markers: () => c.seriesMarkers(),
    pineDrawn: () => {
      const b = c.pineOverlay.bundle;
      return { strips: b.strips.length, fills: b.fills.length, boxes: b.boxes.length, lines: b.lines.length, shapes: b.shapes.length, labels: b.labels.length };
    },
    timeLabels: (index) => {
      const point = c.mainSeries?.data()[index];
      if (!point) return null;
      const opts = c.chart.options();
      const time = point.time as Time;
      return {
        tick: (opts.timeScale as TimeScaleOptions).tickMarkFormatter?.(time, TickMarkType.Time, 'zh-CN') ?? null,
        crosshair: opts.localization.timeFormatter?.(time) ?? '',
      };
    },
  };
  window.__quorvelChart = debug;
  return () => {
    if (window.__quorvelChart === debug) delete window.__quorvelChart;
  };
}
