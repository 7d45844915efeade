// The indicator answer in columns ("compute_indicators" with format "columns"): the bar
// times once (left out with barTimes false, for a caller holding the bars), each series as
// values over those bars (or as whole numbers of 1/scale, each the change from the one
// before), point colours by index into a palette. Decoded into the same results as the
// JSON answer.

import type { Candle, IndicatorResult, IndicatorSeries, SeriesPoint } from '../types';

interface ColumnSeries {
  label: string;
  color: string;
  style: IndicatorSeries['style'];
  line_width: number;
  // Values at bars from, from + 1, ... (null: no point there), or one value per point at
  // the given times (null: not finite).
  from?: number;
  times?: number[];
  values?: (number | null)[];
  // In place of values at bars: value k is the sum of ticks 0 ... k divided by scale (the
  // back end sends ticks only where that division gives its values back bit for bit).
  scale?: number;
  ticks?: (number | null)[];
  palette?: string[];
  colors?: number[];
}

export interface IndicatorColumns {
  bars: number;
  // barFingerprint of the bars the results were computed from.
  check: number;
  times?: number[];
  results: { id: string; kind: string; pane: string; series: ColumnSeries[] }[];
}

export function isIndicatorColumns(answer: unknown): answer is IndicatorColumns {
  return !!answer && typeof answer === 'object' && !Array.isArray(answer) && Array.isArray((answer as IndicatorColumns).results);
}

function valuesOf(s: ColumnSeries): (number | null)[] {
  const { ticks, scale } = s;
  if (!ticks || !scale) return s.values ?? [];
  const out: (number | null)[] = new Array(ticks.length);
  let sum = 0;
  for (let k = 0; k < ticks.length; k++) {
    const d = ticks[k];
    if (d === null) {
      out[k] = null;
      continue;
    }
    sum += d;
    out[k] = sum / scale;
  }
  return out;
}

// The common case: points over bars without point colours, from their values or ticks.
function barPoints(s: ColumnSeries, barTimes: readonly number[]): SeriesPoint[] {
  const { ticks, scale } = s;
  const src = ticks && scale ? ticks : (s.values ?? []);
  const from = s.from ?? 0;
  const n = src.length;
  let count = 0;
  for (let k = 0; k < n; k++) if (src[k] !== null) count++;
  const out: SeriesPoint[] = new Array(count);
  if (ticks && scale) {
    let sum = 0;
    for (let k = 0, j = 0; k < n; k++) {
      const d = ticks[k];
      if (d === null) continue;
      sum += d;
      out[j++] = { time: barTimes[from + k], value: sum / scale };
    }
    return out;
  }
  for (let k = 0, j = 0; k < n; k++) {
    const value = src[k];
    if (value !== null) out[j++] = { time: barTimes[from + k], value };
  }
  return out;
}

function pointsOf(s: ColumnSeries, barTimes: readonly number[]): SeriesPoint[] {
  const { palette, colors, times } = s;
  if (!times && !(colors && palette)) return barPoints(s, barTimes);
  const values = valuesOf(s);
  const from = s.from ?? 0;
  const n = values.length;
  const out: SeriesPoint[] = [];
  for (let k = 0; k < n; k++) {
    const value = values[k];
    if (!times && value === null) continue;
    const time = times ? times[k] : barTimes[from + k];
    const c = colors && palette ? colors[k] : -1;
    out.push(c >= 0 ? { time, value, color: palette![c] } : { time, value });
  }
  return out;
}

// Over the answer's bar times, or over those given when it came without them.
export function decodeIndicatorColumns(answer: IndicatorColumns, barTimes: readonly number[] = answer.times ?? []): IndicatorResult[] {
  return answer.results.map((r) => ({
    id: r.id,
    kind: r.kind,
    pane: r.pane,
    series: r.series.map((s) => ({
      label: s.label,
      color: s.color,
      style: s.style,
      line_width: s.line_width,
      data: pointsOf(s, barTimes),
    })),
  }));
}

// Either answer of "compute_indicators" as the results the page keeps.
export function indicatorResultsOf(answer: unknown): IndicatorResult[] {
  if (isIndicatorColumns(answer)) return decodeIndicatorColumns(answer);
  return Array.isArray(answer) ? (answer as IndicatorResult[]) : [];
}

const f64 = new Float64Array(1);
const u32 = new Uint32Array(f64.buffer);

// FNV-1a over the 32-bit halves (low half first) of each bar's time, open, high, low,
// close, volume and turnover as doubles, in bar order: the back end's fingerprint of the
// bars it computed from.
export function barFingerprint(bars: readonly Candle[]): number {
  let h = 0x811c9dc5;
  const mix = (v: number) => {
    f64[0] = v;
    h = Math.imul(h ^ u32[0], 16777619);
    h = Math.imul(h ^ u32[1], 16777619);
  };
  for (const b of bars) {
    mix(b.time);
    mix(b.open);
    mix(b.high);
    mix(b.low);
    mix(b.close);
    mix(b.volume);
    mix(b.turnover);
  }
  return h >>> 0;
}
