// What the chart pane draws of mounted Pine overlays as chart series: one series spec per
// plot (by style), the strategy markers, and the bar colour map. Pure.

import type { PineOverlay } from '../store/pineSlice';
import type { PinePlot, TradeMarker } from '../pine/pineTypes';

export const TRANSPARENT = 'rgba(0, 0, 0, 0)';
const BLUE = '#2962ff';

export type PineSeriesPoint =
  { time: number; value: number; color?: string } | { time: number; value: number; lineColor: string; topColor: string; bottomColor: string };

// One chart series a script's plot becomes: its pane, options and points.
export interface PineChartSeries {
  overlayId: string;
  title: string;
  kind: 'line' | 'histogram' | 'area';
  // 0 the main pane; sub-panes numbered after the built-in indicators' ones.
  pane: number;
  paneKey: string;
  options: Record<string, unknown>;
  data: PineSeriesPoint[];
}

const finite = (v: number | null): v is number => typeof v === 'number' && Number.isFinite(v);

export function plotPoints(plot: PinePlot): PineSeriesPoint[] {
  const colour = plot.color || BLUE;
  const style = plot.style;
  if (style === 'linebr' || style === 'steplinebr' || style === 'areabr') {
    const out: PineSeriesPoint[] = [];
    // Time of the last point skipped since the previous kept one.
    let gapAt: number | null = null;
    for (const p of plot.data) {
      if (!finite(p.value)) {
        if (out.length > 0) gapAt = p.time;
        continue;
      }
      const c = p.color || colour;
      if (gapAt !== null && out.length > 0) {
        const prev = out[out.length - 1];
        if (style === 'areabr') Object.assign(prev, { lineColor: TRANSPARENT, topColor: TRANSPARENT, bottomColor: TRANSPARENT });
        else (prev as { color?: string }).color = TRANSPARENT;
        if (style === 'steplinebr' && gapAt < p.time && gapAt > prev.time) out.push({ time: gapAt, value: p.value, color: TRANSPARENT });
      }
      gapAt = null;
      out.push(
        style === 'areabr'
          ? { time: p.time, value: p.value, lineColor: c, topColor: `${c}44`, bottomColor: `${c}05` }
          : { time: p.time, value: p.value, color: c },
      );
    }
    return out;
  }
  return plot.data
    .filter((p) => finite(p.value))
    .map((p) => (p.color ? { time: p.time, value: p.value as number, color: p.color } : { time: p.time, value: p.value as number }));
}

const clampWidth = (w: number) => Math.min(4, Math.max(1, Number.isFinite(w) ? w : 1));

export interface PineSeriesOptions {
  // Left out of automatic scaling in the main pane.
  scalePriceOnly?: boolean;
  // The price scale of the main series: plots in the main pane share it.
  mainScale?: 'left' | 'right';
}

// lineStyle numbers of the chart library: 0 solid, 1 dotted, 2 dashed.
function seriesOf(plot: PinePlot, sub: boolean, { scalePriceOnly = false, mainScale = 'right' }: PineSeriesOptions): Pick<PineChartSeries, 'kind' | 'options'> {
  const color = plot.color || BLUE;
  const scale = { priceScaleId: sub ? 'right' : mainScale };
  if (plot.style === 'histogram' || plot.style === 'columns') {
    return { kind: 'histogram', options: { color, priceLineVisible: false, lastValueVisible: sub, ...scale } };
  }
  if (plot.style === 'area' || plot.style === 'areabr') {
    return {
      kind: 'area',
      options: {
        lineColor: color,
        topColor: `${color}44`,
        bottomColor: `${color}05`,
        lineWidth: clampWidth(plot.lineWidth),
        priceLineVisible: false,
        lastValueVisible: false,
        ...scale,
      },
    };
  }
  const options: Record<string, unknown> = {
    color,
    lineWidth: clampWidth(plot.lineWidth),
    lineStyle: plot.style === 'hline' || plot.lineStyle === 'dashed' ? 2 : plot.lineStyle === 'dotted' ? 1 : 0,
    lineType: plot.style === 'stepline' || plot.style === 'steplinebr' ? 1 : 0,
    priceLineVisible: false,
    lastValueVisible: sub,
    crosshairMarkerVisible: false,
  };
  if (plot.style === 'circles' || plot.style === 'cross') Object.assign(options, { lineVisible: false, pointMarkersVisible: true });
  Object.assign(options, scale);
  if (!sub && scalePriceOnly) options.autoscaleInfoProvider = () => null;
  return { kind: 'line', options };
}

// Series for the visible overlays; sub-panes start at `firstSubPane`.
export function buildPineChartSeries(scripts: readonly PineOverlay[], firstSubPane: number, options: PineSeriesOptions = {}): PineChartSeries[] {
  const out: PineChartSeries[] = [];
  let nextPane = firstSubPane;
  for (const s of scripts) {
    if (!s.visible) continue;
    const plots = s.plots.map((p) => ({ plot: p, data: plotPoints(p) })).filter((p) => p.data.length > 0);
    if (plots.length === 0) continue;
    const pane = s.overlay ? 0 : nextPane++;
    const paneKey = s.overlay ? 'main' : `pine:${s.id}`;
    for (const { plot, data } of plots) out.push({ overlayId: s.id, title: plot.title, pane, paneKey, data, ...seriesOf(plot, pane > 0, options) });
  }
  return out;
}

export function collectPineMarkers(scripts: readonly PineOverlay[]): TradeMarker[] {
  return scripts
    .filter((s) => s.visible)
    .flatMap((s) => s.markers)
    .map((m) => ({ time: m.time, position: m.position, shape: m.shape, color: m.color, text: m.text }))
    .sort((a, b) => a.time - b.time);
}

export function pineBarColorMap(scripts: readonly PineOverlay[]): Map<number, string> {
  const map = new Map<number, string>();
  for (const s of scripts) {
    if (!s.visible) continue;
    for (const b of s.barcolors) if (b.color && b.color !== 'na') map.set(b.time, b.color);
  }
  return map;
}
