// The figures that measure, position, pattern and Fibonacci tools show: price and time
// spans, reward and risk, pattern ratios, time zones and the golden spiral.

import type { DrawingPoint } from '../types';
import type { ChartBar } from '../kit/tradingTime';

export interface MeasureStats {
  priceDiff: number;
  pctChange: number;
  barCount: number;
  durationLabel: string;
}

// Index of the first item at or after `t` in a list sorted by time.
export function firstAtOrAfter<T>(items: readonly T[], t: number, timeOf: (item: T) => number): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (timeOf(items[mid]) < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export const firstBarAtOrAfter = (bars: readonly ChartBar[], t: number): number => firstAtOrAfter(bars, t, (b) => b.ts);

// Bars whose time lies within [from, to], both ends included.
export function barsWithin(bars: readonly ChartBar[], from: number, to: number): { first: number; end: number } {
  const lo = Math.min(from, to);
  const hi = Math.max(from, to);
  return { first: firstBarAtOrAfter(bars, lo), end: firstBarAtOrAfter(bars, Math.floor(hi) + 1) };
}

export function durationLabel(seconds: number): string {
  const d = Math.floor(Math.abs(seconds));
  if (d >= 86_400) {
    const days = Math.floor(d / 86_400);
    const hours = Math.floor((d % 86_400) / 3600);
    return hours !== 0 ? `${days}天${hours}时` : `${days}天`;
  }
  if (d >= 3600) {
    const hours = Math.floor(d / 3600);
    const minutes = Math.floor((d % 3600) / 60);
    return minutes !== 0 ? `${hours}时${minutes}分` : `${hours}小时`;
  }
  if (d >= 60) return `${Math.floor(d / 60)}分钟`;
  return `${d}秒`;
}

export function measureStats(bars: readonly ChartBar[], p1: DrawingPoint, p2: DrawingPoint): MeasureStats {
  const priceDiff = p2.price - p1.price;
  const { first, end } = barsWithin(bars, p1.time, p2.time);
  return {
    priceDiff,
    pctChange: p1.price === 0 ? 0 : (priceDiff / Math.abs(p1.price)) * 100,
    barCount: Math.max(0, end - first),
    durationLabel: durationLabel(p2.time - p1.time),
  };
}

// Measure statistics plus the screen angle of the line (upward lines are positive).
export function infoLineStats(bars: readonly ChartBar[], p1: DrawingPoint, p2: DrawingPoint, dx: number, dy: number): MeasureStats & { angleDeg: number } {
  const angleDeg = dx === 0 && dy === 0 ? 0 : (-Math.atan2(dy, Math.abs(dx) < 1 ? 1 : dx) * 180) / Math.PI;
  return { ...measureStats(bars, p1, p2), angleDeg };
}

export interface PositionStats {
  rewardDiff: number;
  rewardPct: number;
  riskDiff: number;
  riskPct: number;
  riskRewardRatio: number;
}

export function positionStats(tool: string, entry: number, target: number, stop: number): PositionStats {
  const short = tool === 'short_position';
  const rewardDiff = short ? entry - target : target - entry;
  const riskDiff = short ? stop - entry : entry - stop;
  const base = entry === 0 ? 1 : Math.abs(entry);
  return {
    rewardDiff,
    rewardPct: (rewardDiff / base) * 100,
    riskDiff,
    riskPct: (riskDiff / base) * 100,
    riskRewardRatio: riskDiff > 0 ? rewardDiff / riskDiff : 0,
  };
}

const ratio = (a: number, b: number) => (b === 0 ? 0 : a / b);
const near = (v: number, target: number, tolerance: number) => Math.abs(v - target) <= tolerance;
const within = (v: number, lo: number, hi: number) => v >= lo && v <= hi;

export interface HarmonicRatios {
  abXa: number;
  bcAb: number;
  cdBc: number;
  adXa: number;
  patternName: string;
}

const HARMONIC_NAMES: readonly { name: string; matches(abXa: number, adXa: number): boolean }[] = [
  { name: 'Gartley 加特利', matches: (ab, ad) => near(ab, 0.618, 0.08) && near(ad, 0.786, 0.08) },
  { name: 'Bat 蝙蝠', matches: (ab, ad) => within(ab, 0.35, 0.55) && near(ad, 0.886, 0.07) },
  { name: 'Butterfly 蝴蝶', matches: (ab, ad) => near(ab, 0.786, 0.08) && within(ad, 1.2, 1.68) },
  { name: 'Crab 螃蟹', matches: (ab, ad) => within(ab, 0.38, 0.65) && near(ad, 1.618, 0.15) },
];

export function classifyHarmonic(points: readonly DrawingPoint[]): HarmonicRatios | null {
  if (points.length < 5) return null;
  const [x, a, b, c, d] = points.map((p) => p.price);
  const xa = Math.abs(a - x);
  const ab = Math.abs(b - a);
  const bc = Math.abs(c - b);
  const cd = Math.abs(d - c);
  const ad = Math.abs(d - a);
  const abXa = ratio(ab, xa);
  const adXa = ratio(ad, xa);
  const named = HARMONIC_NAMES.find((h) => h.matches(abXa, adXa));
  return { abXa, bcAb: ratio(bc, ab), cdBc: ratio(cd, bc), adXa, patternName: named?.name ?? 'XABCD' };
}

export function cypherRatios(points: readonly DrawingPoint[]): { abXa: number; xcXa: number; cdXc: number } | null {
  if (points.length < 5) return null;
  const [x, a, b, c, d] = points.map((p) => p.price);
  const xa = Math.abs(a - x);
  const xc = Math.abs(c - x);
  return { abXa: ratio(Math.abs(b - a), xa), xcXa: ratio(xc, xa), cdXc: ratio(Math.abs(d - c), xc) };
}

export function abcdRatios(a: DrawingPoint, b: DrawingPoint, c: DrawingPoint, d: DrawingPoint): { bcAb: number; cdBc: number } {
  const ab = Math.abs(b.price - a.price);
  const bc = Math.abs(c.price - b.price);
  return { bcAb: ratio(bc, ab), cdBc: ratio(Math.abs(d.price - c.price), bc) };
}

export const FIB_TIME_ZONE_NUMBERS: readonly number[] = [0, 1, 2, 3, 5, 8, 13, 21, 34];

export function fibTimeZones(t1: number, t2: number): { ratio: number; time: number }[] {
  return FIB_TIME_ZONE_NUMBERS.map((r) => ({ ratio: r, time: t1 + (t2 - t1) * r }));
}

const SPIRAL_GROWTH = (2 * Math.log(1.61803398875)) / Math.PI;
const SPIRAL_TURN = 3.5 * Math.PI;
const SPIRAL_MAX_RADIUS = 2400;

// The golden spiral around a centre: its radius grows by the golden ratio every quarter turn.
export function fibSpiralPoints(cx: number, cy: number, radius: number, startAngle: number, steps = 120): { x: number; y: number }[] {
  const r0 = Math.max(4, 0.16 * radius);
  const out: { x: number; y: number }[] = [];
  for (let k = 0; k <= steps; k++) {
    const a = (k / steps) * SPIRAL_TURN;
    const r = r0 * Math.exp(SPIRAL_GROWTH * a);
    if (r > SPIRAL_MAX_RADIUS) break;
    out.push({ x: cx + r * Math.cos(startAngle + a), y: cy + r * Math.sin(startAngle + a) });
  }
  return out;
}
