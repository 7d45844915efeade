// Where the chart's visible logical range goes: after a rebuild (kept steady across data
// changes, carried over to a new timeframe or symbol), for a range preset and on reset.

import { indexOfTime, logicalToTime, timeToLogical, type ChartBar } from '../kit/tradingTime';

export interface LogicalSpan {
  from: number;
  to: number;
}

// Either a range to show or "fit all bars".
export type RangePlacement = { kind: 'range'; from: number; to: number } | { kind: 'fit' };

export interface ViewMemory {
  viewKey: string; // context key plus "|R" during replay, "|N" otherwise
  firstTime: number;
  count: number;
  bars: readonly ChartBar[];
}

export const FIRST_VIEW_BARS = 140;
export const RIGHT_SLOTS = 6;

const range = (from: number, to: number): RangePlacement => ({ kind: 'range', from, to });
const fit: RangePlacement = { kind: 'fit' };

export function defaultPlacement(n: number): RangePlacement {
  return n > FIRST_VIEW_BARS ? range(n - FIRST_VIEW_BARS, n + RIGHT_SLOTS) : fit;
}

export const PRESET_BARS: Readonly<Record<string, number>> = {
  '1D': 10,
  '5D': 20,
  '1M': 22,
  '3M': 66,
  '6M': 130,
  YTD: 180,
  '1Y': 250,
  '5Y': 1250,
};

export function presetPlacement(preset: string, n: number): RangePlacement {
  if (preset === 'ALL') return fit;
  const count = PRESET_BARS[preset] ?? 140;
  return range(Math.max(0, n - count), n + RIGHT_SLOTS);
}

// Fewer bars than this make "a handful": a short series' view carried over to a long one
// would show only that many of its bars, so the long one opens on its default view.
export const HANDFUL_BARS = 20;

// How many of n bars a placement shows.
function barsShown(p: RangePlacement, n: number): number {
  if (p.kind === 'fit') return n;
  return Math.max(0, Math.min(n - 1, Math.floor(p.to)) - Math.max(0, Math.ceil(p.from)) + 1);
}

// The range after a rebuild, from what the previous build remembered and showed.
export function placeAfterRebuild(prev: ViewMemory | null, prevRange: LogicalSpan | null, viewKey: string, bars: readonly ChartBar[]): RangePlacement {
  const carried = carriedPlacement(prev, prevRange, viewKey, bars);
  const n = bars.length;
  if (prev && prev.viewKey !== viewKey && prev.count < HANDFUL_BARS && barsShown(carried, n) < Math.min(n, HANDFUL_BARS)) {
    return defaultPlacement(n);
  }
  return carried;
}

function carriedPlacement(prev: ViewMemory | null, prevRange: LogicalSpan | null, viewKey: string, bars: readonly ChartBar[]): RangePlacement {
  const n = bars.length;
  if (prev && prev.count > 0 && prevRange) {
    const { from, to } = prevRange;
    const followedLast = to >= prev.count - 1.5;
    if (prev.viewKey === viewKey) {
      let shift = 0;
      if (n > 0 && bars[0].ts < prev.firstTime) {
        const at = indexOfTime(bars, prev.firstTime);
        shift = at > 0 ? at : Math.max(0, n - prev.count);
      } else if (n > prev.count && followedLast) {
        shift = n - prev.count;
      }
      return range(from + shift, to + shift);
    }
    const w = Math.max(10, to - from);
    if (followedLast) {
      const m = Math.max(1, Math.min(to - (prev.count - 1), Math.max(12, w * 0.5)));
      return n <= 12 ? fit : range(Math.max(0, n - 1 + m - w), n - 1 + m);
    }
    if (prev.bars.length > 0 && n > 0) {
      const atStart = range(0, Math.min(n + RIGHT_SLOTS, w));
      const atEnd = range(Math.max(0, n + RIGHT_SLOTS - w), n + RIGHT_SLOTS);
      const centre = logicalToTime(prev.bars, (from + to) / 2);
      if (centre < bars[0].ts) return atStart;
      if (centre > bars[n - 1].ts) return atEnd;
      const c = timeToLogical(bars, centre);
      if (c + w / 2 < 2) return atStart;
      if (c - w / 2 > n - 2) return atEnd;
      return range(c - w / 2, c + w / 2);
    }
  }
  return defaultPlacement(n);
}
