// The performance curve of a report in a 900 × 128 unit drawing: sampled points, the
// padded percentage range and the paths of each layer. Pure.

import type { EquityPoint } from '../../pine/pineTypes';

export const CURVE_WIDTH = 900;
export const CURVE_HEIGHT = 128;
const MAX_SAMPLES = 600;
const DRAWDOWN_DEPTH = 28;

// At most about 600 points: every step-th, and the last one.
export function samplePoints(points: readonly EquityPoint[]): EquityPoint[] {
  const step = Math.max(1, Math.floor(points.length / MAX_SAMPLES));
  const out: EquityPoint[] = [];
  for (let i = 0; i < points.length; i += step) out.push(points[i]);
  if (points.length > 0 && (points.length - 1) % step !== 0) out.push(points[points.length - 1]);
  return out;
}

export interface CurveGeometry {
  samples: EquityPoint[];
  low: number;
  high: number;
  zeroY: number;
  strategy: string;
  area: string;
  buyHold: string;
  drawdown: string | null;
  up: boolean;
  x(i: number): number;
  y(v: number): number;
}

const n1 = (v: number) => v.toFixed(1);
const path = (pts: [number, number][]) => pts.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${n1(x)} ${n1(y)}`).join(' ');

// Null with fewer than two points.
export function curveGeometry(points: readonly EquityPoint[]): CurveGeometry | null {
  if (points.length < 2) return null;
  const samples = samplePoints(points);
  let low = 0;
  let high = 0;
  let deepest = 0;
  for (const p of samples) {
    low = Math.min(low, p.returnPct, p.buyHoldPct);
    high = Math.max(high, p.returnPct, p.buyHoldPct);
    deepest = Math.max(deepest, p.drawdownPct);
  }
  const pad = Math.max(2, (high - low) * 0.12);
  low -= pad;
  high += pad;
  const span = Math.max(0.000001, high - low);
  const last = samples.length - 1;
  const x = (i: number) => (i / last) * CURVE_WIDTH;
  const y = (v: number) => CURVE_HEIGHT - ((v - low) / span) * 116 - 6;
  const zeroY = y(0);
  const line = samples.map((p, i) => [x(i), y(p.returnPct)] as [number, number]);
  return {
    samples,
    low,
    high,
    zeroY,
    strategy: path(line),
    area: `${path([...line, [x(last), zeroY], [0, zeroY]])} Z`,
    buyHold: path(samples.map((p, i) => [x(i), y(p.buyHoldPct)])),
    drawdown:
      deepest > 0
        ? `${path([[0, CURVE_HEIGHT], ...samples.map((p, i) => [x(i), CURVE_HEIGHT - (p.drawdownPct * DRAWDOWN_DEPTH) / deepest] as [number, number]), [CURVE_WIDTH, CURVE_HEIGHT]])} Z`
        : null,
    up: samples[last].returnPct >= 0,
    x,
    y,
  };
}

// The sampled point under a pointer at `offset` px of a `width` px wide drawing.
export function hoveredIndex(offset: number, width: number, count: number): number {
  const f = width > 0 ? Math.min(1, Math.max(0, offset / width)) : 0;
  return Math.round(f * (count - 1));
}
