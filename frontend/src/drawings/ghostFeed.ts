// The made-up bars of the "模拟K线" tool: a deterministic wiggle from one point to the
// other, sized like the chart's recent bars.

import type { DrawingPoint } from '../types';
import type { ChartBar } from '../kit/tradingTime';

export interface GhostBar {
  ts: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

const RANGE_BARS = 20;

export function ghostFeedBars(bars: readonly ChartBar[], p1: DrawingPoint, p2: DrawingPoint): GhostBar[] {
  const [a, b] = p1.time <= p2.time ? [p1, p2] : [p2, p1];
  const from = a.time;
  const p0 = a.price;
  const pEnd = b.price;
  const n = bars.length;
  const s = n >= 2 ? Math.max(60, bars[n - 1].ts - bars[n - 2].ts) : 300;
  const span = Math.max(s, b.time - from);
  const count = Math.max(8, Math.min(28, Math.round(span / s)));
  let g: number;
  if (n > 0) {
    let sum = 0;
    const recent = bars.slice(-RANGE_BARS);
    for (const bar of recent) sum += Math.max(0, bar.high - bar.low);
    g = sum / recent.length;
  } else {
    g = Math.max(0.01, 0.12 * Math.abs(pEnd - p0));
  }
  const v = Math.max(0.65 * g, 0.08 * Math.abs(pEnd - p0));
  const out: GhostBar[] = [];
  let prevClose = p0;
  for (let k = 1; k <= count; k++) {
    const u = k / count;
    const wiggle = 0.45 * v * Math.sin(1.15 * k) + 0.25 * v * Math.cos(0.55 * k);
    const close = k === count ? pEnd : p0 + (pEnd - p0) * u + wiggle * (1 - 0.35 * u);
    const open = prevClose;
    const pad = Math.max(0.28 * g, 0.45 * Math.abs(close - open));
    out.push({
      ts: Math.round(from + span * u),
      open,
      high: Math.max(open, close) + 0.7 * pad,
      low: Math.min(open, close) - 0.7 * pad,
      close,
    });
    prevClose = close;
  }
  return out;
}
