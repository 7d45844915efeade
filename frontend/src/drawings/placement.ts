// Points that placing a drawing makes beyond the clicks themselves: the three points of a
// one-click position, and the vertices of a finished path.

import type { DrawingPoint } from '../types';
import type { ChartBar } from '../kit/tradingTime';

const DAY = 86_400;

// Entry at the click; target two steps and stop one step away (a step being 3 % of the
// price), both placed 8 % of the chart's span later (at least a day).
export function positionPoints(tool: 'long_position' | 'short_position', at: DrawingPoint, bars: readonly ChartBar[]): DrawingPoint[] {
  const d = tool === 'long_position' ? 1 : -1;
  const step = Math.max(0.01, Math.abs(at.price) * 0.03);
  const offset = bars.length >= 2 ? Math.max(DAY, 0.08 * (bars[bars.length - 1].ts - bars[0].ts)) : 10 * DAY;
  const later = Math.round(at.time + offset);
  return [
    { time: Math.round(at.time), price: at.price },
    { time: later, price: at.price + 2 * step * d },
    { time: later, price: at.price - step * d },
  ];
}

const samePoint = (a: DrawingPoint, b: DrawingPoint) => a.time === b.time && Math.abs(a.price - b.price) <= 1e-9;

// The vertices of a path: both clicks of the finishing double-click placed a point, so a
// vertex that repeats the one before it is dropped.
export function pathVertices(points: readonly DrawingPoint[]): DrawingPoint[] {
  const out: DrawingPoint[] = [];
  for (const p of points) {
    if (out.length === 0 || !samePoint(out[out.length - 1], p)) out.push({ time: p.time, price: p.price });
  }
  return out;
}
