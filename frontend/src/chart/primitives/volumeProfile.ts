// Volume profiles the page computes from its own bars: one profile of a bar range
// (`computeVolumeProfile`) and one per trading session (`buildSessionProfiles`).

import type { VolumeProfileBin } from '../../types';
import { chinaClock } from '../../kit/chinaTime';

export interface ProfileBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

// A row of the back end's profile, with its up-minus-down volume.
export interface ProfileRow extends VolumeProfileBin {
  delta: number;
}

export interface Profile {
  bins: ProfileRow[];
  pocIdx: number;
  pocPrice: number;
  pocVolume: number;
  vahIdx: number;
  valIdx: number;
  vahPrice: number;
  valPrice: number;
  totalVolume: number;
  maxAbsDelta: number;
}

export interface ProfileOptions {
  rowSize?: number;
  vaPercent?: number;
}

export interface SessionItem {
  startIdx: number;
  endIdx: number;
  profile: Profile;
  pocTouchedIdx: number | null;
}

export interface SessionOptions extends ProfileOptions {
  sessionMode?: number;
  extendNakedPoc?: number | boolean;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const EPS = 1e-12;

export function profileRows(rowSize: number | undefined): number {
  return clamp(Math.round(rowSize || 24), 4, 200);
}

export function valueAreaPercent(vaPercent: number | undefined): number {
  return clamp(vaPercent || 70, 10, 100);
}

export function computeVolumeProfile(bars: readonly ProfileBar[], firstIndex: number, lastIndex: number, options: ProfileOptions = {}): Profile | null {
  if (bars.length === 0) return null;
  const first = Math.max(0, Math.floor(firstIndex));
  const last = Math.min(bars.length - 1, Math.floor(lastIndex));
  if (first > last) return null;
  const rows = profileRows(options.rowSize);
  const va = valueAreaPercent(options.vaPercent);

  let low = Infinity;
  let high = -Infinity;
  for (let i = first; i <= last; i++) {
    const b = bars[i];
    if (Number.isFinite(b.low)) low = Math.min(low, b.low);
    if (Number.isFinite(b.high)) high = Math.max(high, b.high);
  }
  if (low === Infinity || high === -Infinity) return null;
  if (high <= low) {
    const k = Math.max(Math.abs(low) * 0.001, 0.01);
    low -= k / 2;
    high += k / 2;
  }
  const h = (high - low) / rows;
  const up = new Float64Array(rows);
  const down = new Float64Array(rows);
  const rowOf = (p: number) => clamp(Math.floor((p - low) / h), 0, rows - 1);

  let total = 0;
  for (let i = first; i <= last; i++) {
    const b = bars[i];
    const v = Number.isFinite(b.volume) && b.volume > 0 ? b.volume : 1;
    total += v;
    if (!Number.isFinite(b.low) || !Number.isFinite(b.high)) continue;
    const side = b.close >= b.open ? up : down;
    const lo = Math.min(b.low, b.high);
    const hi = Math.max(b.low, b.high);
    const r0 = rowOf(lo);
    const r1 = rowOf(hi);
    if (hi - lo <= EPS || r0 === r1) {
      side[r0] += v;
      continue;
    }
    let overlapSum = 0;
    const overlaps: number[] = [];
    for (let r = r0; r <= r1; r++) {
      const o = Math.max(0, Math.min(hi, low + (r + 1) * h) - Math.max(lo, low + r * h));
      overlaps.push(o);
      overlapSum += o;
    }
    for (let r = r0; r <= r1; r++) {
      side[r] += overlapSum <= EPS ? v / (r1 - r0 + 1) : (v * overlaps[r - r0]) / overlapSum;
    }
  }

  const bins: ProfileRow[] = [];
  let maxAbsDelta = 0;
  for (let r = 0; r < rows; r++) {
    const priceLow = low + r * h;
    const priceHigh = low + (r + 1) * h;
    const delta = up[r] - down[r];
    maxAbsDelta = Math.max(maxAbsDelta, Math.abs(delta));
    bins.push({
      priceLow,
      priceHigh,
      priceMid: (priceLow + priceHigh) / 2,
      upVolume: up[r],
      downVolume: down[r],
      totalVolume: up[r] + down[r],
      delta,
    });
  }

  // Point of control: the largest row; among equal rows the one nearest the middle, the
  // lower one at equal distance.
  const middle = (rows - 1) / 2;
  let poc = 0;
  for (let r = 1; r < rows; r++) {
    const diff = bins[r].totalVolume - bins[poc].totalVolume;
    if (diff > 1e-9) poc = r;
    else if (Math.abs(diff) <= 1e-9 && Math.abs(r - middle) < Math.abs(poc - middle)) poc = r;
  }

  // Value area: grow from the POC by the heavier of the next two rows above or below.
  const target = (total * va) / 100;
  let covered = bins[poc].totalVolume;
  let top = poc;
  let bottom = poc;
  const sumOf = (from: number, step: number) => {
    let s = 0;
    for (let k = 1; k <= 2; k++) {
      const r = from + k * step;
      if (r >= 0 && r < rows) s += bins[r].totalVolume;
    }
    return s;
  };
  while (covered < target && (top < rows - 1 || bottom > 0)) {
    const hasAbove = top < rows - 1;
    const hasBelow = bottom > 0;
    const aboveSum = hasAbove ? sumOf(top, 1) : -1;
    const belowSum = hasBelow ? sumOf(bottom, -1) : -1;
    if (hasAbove && aboveSum >= belowSum) {
      for (let k = 0; k < 2 && top < rows - 1 && covered < target; k++) covered += bins[++top].totalVolume;
    } else if (hasBelow) {
      for (let k = 0; k < 2 && bottom > 0 && covered < target; k++) covered += bins[--bottom].totalVolume;
    } else {
      break;
    }
  }

  return {
    bins,
    pocIdx: poc,
    pocPrice: bins[poc].priceMid,
    pocVolume: bins[poc].totalVolume,
    vahIdx: top,
    valIdx: bottom,
    vahPrice: bins[top].priceHigh,
    valPrice: bins[bottom].priceLow,
    totalVolume: total,
    maxAbsDelta,
  };
}

// ---- sessions ----

export type SessionLength = 'day' | 'week' | 'month' | 'quarter' | 'year';

const MODES: readonly SessionLength[] = ['day', 'week', 'month', 'quarter', 'year'];
const INTRADAY = new Set(['1m', '2m', '3m', '5m', '10m', '15m', '30m', '45m', '60m', '2h', '3h', '4h']);
const YEARLY = new Set(['1w', '1M', '3M', '6M', '12M']);

export function sessionLength(timeframe: string, sessionMode = 0): SessionLength {
  const mode = Math.round(sessionMode);
  if (mode >= 1 && mode <= 5) return MODES[mode - 1];
  if (INTRADAY.has(timeframe)) return 'day';
  if (YEARLY.has(timeframe)) return 'year';
  return 'month';
}

const pad2 = (n: number) => String(n).padStart(2, '0');

export function sessionKey(unixSecs: number, length: SessionLength): string {
  const d = chinaClock(unixSecs);
  const y = d.getUTCFullYear();
  const m = d.getUTCMonth() + 1;
  switch (length) {
    case 'day':
      return `${y}-${pad2(m)}-${pad2(d.getUTCDate())}`;
    case 'week': {
      const back = (d.getUTCDay() + 6) % 7; // days since Monday
      const monday = new Date(Date.UTC(y, d.getUTCMonth(), d.getUTCDate() - back));
      return `${monday.getUTCFullYear()}-W${pad2(monday.getUTCMonth() + 1)}${pad2(monday.getUTCDate())}`;
    }
    case 'month':
      return `${y}-${pad2(m)}`;
    case 'quarter':
      return `${y}-Q${Math.floor((m - 1) / 3) + 1}`;
    default:
      return String(y);
  }
}

const NAKED_LOOKBACK = 12;

export function buildSessionProfiles(
  bars: readonly ProfileBar[],
  timeframe: string,
  range: { from: number; to: number },
  options: SessionOptions = {},
): SessionItem[] {
  const n = bars.length;
  if (n === 0) return [];
  const length = sessionLength(timeframe, options.sessionMode ?? 0);
  const naked = Number(options.extendNakedPoc ?? 1) >= 0.5;

  const sessions: { start: number; end: number }[] = [];
  let key = sessionKey(bars[0].time, length);
  let start = 0;
  for (let i = 1; i < n; i++) {
    const k = sessionKey(bars[i].time, length);
    if (k !== key) {
      sessions.push({ start, end: i - 1 });
      key = k;
      start = i;
    }
  }
  sessions.push({ start, end: n - 1 });

  const from = Math.max(0, Math.floor(range.from));
  const to = Math.min(n - 1, Math.ceil(range.to));
  const firstVisible = sessions.findIndex((s) => s.end >= from);
  if (firstVisible < 0) return [];

  const out: SessionItem[] = [];
  for (let si = naked ? Math.max(0, firstVisible - NAKED_LOOKBACK) : firstVisible; si < sessions.length; si++) {
    const s = sessions[si];
    if (s.start > to) break;
    const profile = computeVolumeProfile(bars, s.start, s.end, options);
    if (!profile) continue;
    let touched: number | null = null;
    if (naked && s.end < n - 1) {
      for (let i = s.end + 1; i < n; i++) {
        if (bars[i].low <= profile.pocPrice && profile.pocPrice <= bars[i].high) {
          touched = i;
          break;
        }
      }
    }
    const overlaps = s.end >= from && s.start <= to;
    const nakedBefore = naked && s.end < from && (touched === null || touched >= from);
    if (overlaps || nakedBefore) out.push({ startIdx: s.start, endIdx: s.end, profile, pocTouchedIdx: touched });
  }
  return out;
}
