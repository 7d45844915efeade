import { describe, expect, it } from 'vitest';
import type { ChartBar } from '../kit/tradingTime';
import { defaultPlacement, placeAfterRebuild, presetPlacement, type ViewMemory } from './viewRange';

const DAY = 86_400;
const daily = (count: number, first = 1_704_038_400 /* 2024-01-01 00:00 China, a Monday */): ChartBar[] => {
  const out: ChartBar[] = [];
  for (let t = first; out.length < count; t += DAY) {
    const wd = new Date((t + 8 * 3600) * 1000).getUTCDay();
    if (wd !== 0 && wd !== 6) out.push({ ts: t, open: 1, high: 1, low: 1, close: 1, volume: 1, trade_date: '' });
  }
  return out;
};
const memory = (viewKey: string, bars: ChartBar[]): ViewMemory => ({ viewKey, firstTime: bars[0].ts, count: bars.length, bars });

describe('first view', () => {
  it('shows the last 140 bars and six empty slots, or fits up to 140 bars', () => {
    expect(defaultPlacement(500)).toEqual({ kind: 'range', from: 360, to: 506 });
    expect(defaultPlacement(100)).toEqual({ kind: 'fit' });
    expect(placeAfterRebuild(null, null, 'a|N', daily(500))).toEqual({ kind: 'range', from: 360, to: 506 });
  });

  it.each([
    ['1D', 10],
    ['YTD', 180],
    ['5Y', 1250],
    ['unknown', 140],
  ])('preset %s shows the last %d bars', (preset, n) => {
    expect(presetPlacement(preset, 2000)).toEqual({ kind: 'range', from: 2000 - n, to: 2006 });
  });
  it('preset ALL fits, and a preset longer than the data starts at 0', () => {
    expect(presetPlacement('ALL', 50)).toEqual({ kind: 'fit' });
    expect(presetPlacement('1Y', 50)).toEqual({ kind: 'range', from: 0, to: 56 });
  });
});

describe('after a rebuild of the same view', () => {
  const bars = daily(500);
  const prev = memory('a|N', bars);
  it('stays on the same bars when 300 older bars arrive', () => {
    const more = [...daily(300, bars[0].ts - 430 * DAY).slice(0, 300), ...bars];
    expect(more[300].ts).toBe(bars[0].ts);
    expect(placeAfterRebuild(prev, { from: 100, to: 200 }, 'a|N', more)).toEqual({ kind: 'range', from: 400, to: 500 });
  });
  it('follows a new last bar only when the view was at the end', () => {
    const plus = daily(501);
    expect(placeAfterRebuild(prev, { from: 360, to: 506 }, 'a|N', plus)).toEqual({ kind: 'range', from: 361, to: 507 });
    expect(placeAfterRebuild(prev, { from: 100, to: 200 }, 'a|N', plus)).toEqual({ kind: 'range', from: 100, to: 200 });
    expect(placeAfterRebuild(prev, { from: 100, to: 200 }, 'a|N', bars)).toEqual({ kind: 'range', from: 100, to: 200 });
  });
});

describe('after a switch to another view', () => {
  const bars = daily(500);
  const prev = memory('a|N', bars);
  it('keeps the right edge and width when the view followed the last bar', () => {
    expect(placeAfterRebuild(prev, { from: 360, to: 506 }, 'b|N', daily(300))).toEqual({ kind: 'range', from: 160, to: 306 });
    expect(placeAfterRebuild(prev, { from: 360, to: 506 }, 'b|N', daily(12))).toEqual({ kind: 'fit' });
  });
  it('centres the new bars on the time that was in the middle', () => {
    const weekly: ChartBar[] = bars.filter((_, i) => i % 5 === 0);
    const mid = (100 + 140) / 2; // bar 120
    const r = placeAfterRebuild(prev, { from: 100, to: 140 }, 'a-weekly|N', weekly);
    expect(r.kind).toBe('range');
    if (r.kind === 'range') {
      expect((r.from + r.to) / 2).toBeCloseTo(mid / 5, 6);
      expect(r.to - r.from).toBe(40);
    }
  });
  it('goes to the start or the end when that time lies outside the new bars', () => {
    const later = daily(100, bars[499].ts + 7 * DAY);
    expect(placeAfterRebuild(prev, { from: 100, to: 140 }, 'b|N', later)).toEqual({ kind: 'range', from: 0, to: 40 });
    const earlier = daily(100, bars[0].ts - 400 * DAY);
    expect(placeAfterRebuild(prev, { from: 100, to: 140 }, 'b|N', earlier)).toEqual({ kind: 'range', from: 66, to: 106 });
  });
  it('uses the first-view rule without a previous range', () => {
    expect(placeAfterRebuild(prev, null, 'b|N', daily(200))).toEqual({ kind: 'range', from: 60, to: 206 });
  });
});

describe('after a short series, a long one', () => {
  // Three yearly bars, then 600 daily ones.
  const short = memory('a|12M|N', daily(3));
  const long = daily(600);
  it.each([
    ['fitted with room on the right', { from: -0.5, to: 10.5 }],
    ['fitted tightly', { from: -0.5, to: 2.5 }],
    ['scrolled to its first bar', { from: -2, to: 1 }],
  ])('opens on its default view when the kept range, %s, would show a handful of bars', (_name, kept) => {
    expect(placeAfterRebuild(short, kept, 'a|1d|N', long)).toEqual(defaultPlacement(600));
  });
  it('keeps a narrow view of a long series (the user zoomed in)', () => {
    const prev = memory('a|1d|N', long);
    expect(placeAfterRebuild(prev, { from: 585, to: 600 }, 'b|1d|N', daily(500))).toEqual({ kind: 'range', from: 485, to: 500 });
  });
  it('keeps the carried view of another short series', () => {
    expect(placeAfterRebuild(short, { from: -0.5, to: 10.5 }, 'b|12M|N', daily(5))).toEqual({ kind: 'fit' });
  });
});
