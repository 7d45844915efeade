// Places the current valuation multiple within its own history: past multiples are rebuilt
// from the price path and the fundamentals behind the multiple.

import type { Candle, FundamentalOverview } from '../../types';

export type BandMetric = 'pe' | 'pb' | 'ps' | 'pcf';
export type BasisRow = FundamentalOverview['valuationBasis'][number];
export type Valuation = NonNullable<FundamentalOverview['valuation']>;

export const BAND_METRICS: readonly { id: BandMetric; label: string; short: string }[] = [
  { id: 'pe', label: '市盈率', short: 'PE' },
  { id: 'pb', label: '市净率', short: 'PB' },
  { id: 'ps', label: '市销率', short: 'PS' },
  { id: 'pcf', label: '市现率', short: 'PCF' },
];

export const BAND_SPANS: readonly { years: number; label: string }[] = [
  { years: 1, label: '1年' },
  { years: 3, label: '3年' },
  { years: 5, label: '5年' },
  { years: 0, label: '全部' },
];

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function currentMultiple(v: Valuation | null, metric: BandMetric): number | null {
  if (!v) return null;
  const value = { pe: v.peTtm ?? v.peMrq, pb: v.pbMrq, ps: v.psTtm, pcf: v.pcfTtm }[metric];
  return finite(value) ? value : null;
}

const FUNDAMENTAL: Record<BandMetric, keyof BasisRow> = {
  pe: 'netProfitAnn',
  pb: 'equity',
  ps: 'revenueAnn',
  pcf: 'cashflowAnn',
};

export interface BandPoint {
  time: number;
  value: number;
}

export interface Band {
  points: BandPoint[];
  current: number;
  p30: number;
  p70: number;
  percentile: number;
  low: number;
  high: number;
  span: number;
}

export function quantile(sorted: readonly number[], q: number): number {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - lo);
}

const YEAR_SECS = 365 * 86_400;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function computeBand(
  candles: readonly Candle[],
  valuation: Valuation | null,
  basis: readonly BasisRow[],
  metric: BandMetric,
  years: number,
): Band | null {
  if (candles.length < 2) return null;
  const last = candles[candles.length - 1];
  const S = last.close;
  const N = currentMultiple(valuation, metric);
  if (!finite(S) || S <= 0 || N === null) return null;

  const key = FUNDAMENTAL[metric];
  const rows = (Array.isArray(basis) ? basis : [])
    .map((r) => ({ end: r.periodEndSec, f: r[key] as number | null }))
    .filter((r): r is { end: number; f: number } => finite(r.f) && Math.abs(r.f) > 1e-6 && r.f > 0);
  const L = rows.length > 0 ? rows[rows.length - 1].f : null;

  const from = years > 0 ? last.time - years * YEAR_SECS : -Infinity;
  const window = candles.filter((c) => c.time >= from && c.close > 0);
  if (window.length < 2) return null;

  const step = Math.max(1, Math.floor(window.length / 220));
  const points: BandPoint[] = [];
  let at = 0;
  let sampledLast = -1;
  for (let i = 0; i < window.length; i += step) {
    const c = window[i];
    while (at + 1 < rows.length && rows[at + 1].end <= c.time) at++;
    let ratio = c.close / S;
    if (L !== null) ratio *= clamp(L / rows[at].f, 0.15, 8);
    points.push({ time: c.time, value: N * ratio });
    sampledLast = i;
  }
  if (sampledLast !== window.length - 1) points.push({ time: window[window.length - 1].time, value: N });
  else points[points.length - 1].value = N;

  const sorted = points.map((p) => p.value).sort((a, b) => a - b);
  const p30 = quantile(sorted, 0.3);
  const p70 = quantile(sorted, 0.7);
  const percentile = (sorted.filter((v) => v <= N).length / sorted.length) * 100;
  const low = Math.min(sorted[0], p30, 0);
  let high = Math.max(sorted[sorted.length - 1], p70);
  high += 0.12 * Math.max(1e-6, high - low);
  return { points, current: N, p30, p70, percentile, low, high, span: Math.max(1e-6, high - low) };
}

export const BAND_WIDTH = 280;
export const BAND_HEIGHT = 120;

export const bandX = (i: number, count: number) => (count > 1 ? (i / (count - 1)) * BAND_WIDTH : 0);
export const bandY = (v: number, band: Band) => BAND_HEIGHT - ((v - band.low) / band.span) * 112 - 4;

// The polyline through every point, coordinates with one decimal.
export function bandPath(band: Band): string {
  const n = band.points.length;
  return band.points.map((p, i) => `${i === 0 ? 'M' : 'L'}${bandX(i, n).toFixed(1)},${bandY(p.value, band).toFixed(1)}`).join(' ');
}

export const gridLabel = (v: number) => (v >= 100 ? v.toFixed(0) : v.toFixed(1));
