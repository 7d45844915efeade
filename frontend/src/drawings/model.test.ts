import { describe, expect, it } from 'vitest';
import type { ChartBar } from '../kit/tradingTime';
import { DRAWING_TOOLS, STORED_TOOLS, TOOL_GROUPS, TOOL_SHORT_LABELS, menuLabel, shortLabel, toolClicks, toolLabel } from './catalog';
import { ghostFeedBars } from './ghostFeed';
import { magnetSnap } from './magnet';
import { anchoredVwapSeries, drawingVolumeProfile } from './pageAnalytics';
import { pathVertices, positionPoints } from './placement';

const DAY = 86_400;
const cn = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d) / 1000 - 8 * 3600;
const bar = (ts: number, o: number, h: number, l: number, c: number, volume = 100): ChartBar => ({
  ts,
  open: o,
  high: h,
  low: l,
  close: c,
  volume,
  trade_date: '',
});

describe('tool catalogue', () => {
  it('holds 62 stored tools, each in exactly one toolbar group, plus the three transient ones', () => {
    expect(STORED_TOOLS).toHaveLength(62);
    expect(DRAWING_TOOLS).toHaveLength(65);
    const grouped = TOOL_GROUPS.flatMap((g) => g.items.map((i) => i.tool));
    expect([...grouped].sort()).toEqual(STORED_TOOLS.map((t) => t.id).sort());
    expect(grouped).toEqual(STORED_TOOLS.map((t) => t.id)); // toolbar order
    for (const g of TOOL_GROUPS) expect(g.items.map((i) => i.tool)).toContain(g.defaultTool);
    for (const id of Object.keys(TOOL_SHORT_LABELS)) expect(toolLabel(id)).toBeDefined();
  });

  it('answers labels and clicks, and nothing for an unknown id', () => {
    expect([toolLabel('fib_retracement'), toolClicks('fib_retracement')]).toEqual(['斐波那契回撤', 2]);
    expect([toolClicks('path'), toolClicks('brush'), toolClicks('crosshair'), toolClicks('zoom_box')]).toEqual([-1, -2, 0, 2]);
    expect([toolLabel('laser_beam'), toolClicks('laser_beam')]).toEqual([undefined, 0]);
    expect([menuLabel('ray'), menuLabel('trend_line'), shortLabel('cypher_pattern'), shortLabel('frvp')]).toEqual([
      '射线（向右延伸）',
      '趋势线',
      '赛福形态',
      'FRVP',
    ]);
  });
});

describe('magnet', () => {
  // Daily bars; the price scale puts 1 price unit at 8 px (row = 1000 - 8 × price).
  const bars = [bar(cn(2024, 3, 4), 10, 12, 9, 11), bar(cn(2024, 3, 5), 11, 13, 10, 11)];
  const toY = (p: number) => 1000 - 8 * p;
  const at = (t: number, price: number, mode: 'off' | 'weak' | 'strong', y?: number) => magnetSnap(bars, t, price, mode, y === undefined ? null : toY, y);

  it.each([
    ['16 px above the high snaps', 15, true],
    ['17 px above the high does not', 15.125, false],
  ])('weak: %s', (_name, price, snaps) => {
    const t = cn(2024, 3, 5) + 3600;
    const r = at(t, price, 'weak', toY(price));
    expect(r).toEqual(snaps ? { time: cn(2024, 3, 5), price: 13 } : { time: t, price });
  });

  it('weak without a scale snaps within 1.5 % of the price; strong always; off never', () => {
    const t = cn(2024, 3, 4) + 7200;
    expect(at(t, 12.1, 'weak')).toEqual({ time: cn(2024, 3, 4), price: 12 });
    expect(at(t, 12.3, 'weak')).toEqual({ time: t, price: 12.3 });
    expect(at(t, 0, 'weak')).toEqual({ time: t, price: 0 });
    expect(at(t, 30, 'strong')).toEqual({ time: cn(2024, 3, 4), price: 12 });
    expect(at(t, 12, 'off')).toEqual({ time: t, price: 12 });
    expect(magnetSnap([], t, 12, 'strong')).toEqual({ time: t, price: 12 });
  });

  it('never snaps 0.7 steps beyond the bars, and a value off the scale does not snap', () => {
    const late = cn(2024, 3, 5) + 0.7 * DAY;
    expect(at(late, 12.5, 'strong')).toEqual({ time: late, price: 12.5 });
    expect(at(cn(2024, 3, 5) + 0.5 * DAY, 12.5, 'strong').time).toBe(cn(2024, 3, 5));
    expect(magnetSnap(bars, cn(2024, 3, 5), 12.5, 'weak', () => null, 875)).toEqual({ time: cn(2024, 3, 5), price: 12.5 });
    expect(magnetSnap(bars, cn(2024, 3, 5), 12.4, 'weak', () => null, 875)).toEqual({ time: cn(2024, 3, 5), price: 12.4 });
  });

  it('takes the nearest of high, low, open, close, the earlier on a tie', () => {
    const flat = [bar(cn(2024, 3, 4), 10, 14, 6, 10)];
    expect(magnetSnap(flat, cn(2024, 3, 4), 12, 'strong').price).toBe(14); // high and open tie at 2
    expect(magnetSnap(flat, cn(2024, 3, 4), 7, 'strong').price).toBe(6);
  });
});

describe('one-click positions and paths', () => {
  it('puts a long at 10 its target at 10.6 and stop at 9.7, 8 % of a year later; a short the other way', () => {
    const year = [bar(cn(2024, 1, 1), 1, 1, 1, 1), bar(cn(2024, 12, 31), 1, 1, 1, 1)];
    const entry = { time: cn(2024, 6, 3), price: 10 };
    const [e, target, stop] = positionPoints('long_position', entry, year);
    expect(e).toEqual(entry);
    expect(target.price).toBeCloseTo(10.6, 12);
    expect(stop.price).toBeCloseTo(9.7, 12);
    expect(target.time).toBe(stop.time);
    expect((target.time - entry.time) / DAY).toBeCloseTo(29.2, 1);
    const short = positionPoints('short_position', entry, year);
    expect([short[1].price, short[2].price].map((p) => Number(p.toFixed(10)))).toEqual([9.4, 10.3]);
    const penny = positionPoints('long_position', { time: 100, price: 0.1 }, [])[1];
    expect(penny.time).toBe(100 + 10 * DAY);
    expect(penny.price).toBeCloseTo(0.12, 12); // the step is at least 0.01
    expect(positionPoints('long_position', entry, year.slice(0, 1))[1].time).toBe(entry.time + 10 * DAY);
  });

  it('drops the repeated vertex a finishing double-click leaves', () => {
    const p = (time: number, price: number) => ({ time, price });
    expect(pathVertices([p(1, 1), p(2, 2), p(3, 3), p(3, 3)])).toEqual([p(1, 1), p(2, 2), p(3, 3)]);
    expect(pathVertices([p(1, 1), p(1, 1)])).toEqual([p(1, 1)]);
    expect(pathVertices([p(1, 1), p(2, 2), p(1, 1)])).toHaveLength(3);
  });
});

describe('ghost feed', () => {
  it('is deterministic, ends at the later point and keeps 8 to 28 bars', () => {
    const history = Array.from({ length: 30 }, (_, i) => bar(1_700_000_000 + i * 300, 10, 10.5, 9.5, 10));
    const a = ghostFeedBars(history, { time: 1_700_009_000, price: 10 }, { time: 1_700_009_000 + 300 * 12, price: 12 });
    const b = ghostFeedBars(history, { time: 1_700_009_000 + 300 * 12, price: 12 }, { time: 1_700_009_000, price: 10 });
    expect(a).toEqual(b);
    expect(a).toHaveLength(12);
    expect(a[a.length - 1].close).toBe(12);
    expect(a[a.length - 1].ts).toBe(1_700_009_000 + 3600);
    expect(a[0].open).toBe(10);
    for (let i = 1; i < a.length; i++) expect(a[i].open).toBe(a[i - 1].close);
    for (const g of a) expect(g.high).toBeGreaterThan(Math.max(g.open, g.close));
    expect(ghostFeedBars(history, { time: 0, price: 1 }, { time: 60, price: 1 })).toHaveLength(8);
    expect(ghostFeedBars([], { time: 0, price: 1 }, { time: 300 * 100, price: 2 })).toHaveLength(28);
  });
});

describe('page-side volume profile and anchored VWAP', () => {
  it('spreads each bar over its rows, finds the POC and a 70 % value area', () => {
    // Four rows of 1 between 0 and 4.
    const bars = [bar(1, 0, 1, 0, 1, 100), bar(2, 2, 2, 1, 1, 300), bar(3, 3, 4, 3, 4, 50), bar(9, 0, 9, 0, 9, 1e9)];
    const p = drawingVolumeProfile(bars, 3, 1, 4)!;
    expect(p.bins.map((b) => [b.upVolume, b.downVolume])).toEqual([
      [50, 0],
      [50, 150],
      [0, 150],
      [50, 0],
    ]);
    expect([p.minPrice, p.maxPrice, p.totalVolume]).toEqual([0, 4, 450]);
    expect([p.pocPrice, p.pocVolume]).toEqual([1.5, 200]);
    // From row 1: above 150 >= below 50, adds row 2 (350 >= 315).
    expect([p.valPrice, p.vahPrice]).toEqual([1, 3]);
    expect(drawingVolumeProfile(bars, 4, 8)).toBeNull();
    const flat = drawingVolumeProfile([bar(5, 10, 10, 10, 10, 0)], 5, 5)!;
    expect(flat.maxPrice).toBeCloseTo(10.01, 12);
    expect(flat.totalVolume).toBe(1);
  });

  it('weights the typical price by volume from the anchor on, with one-deviation bands', () => {
    const bars = [bar(1, 5, 5, 5, 5, 1), bar(2, 1, 3, 0, 0, 1), bar(3, 4, 6, 3, 3, 3)];
    const s = anchoredVwapSeries(bars, 2);
    expect(s.map((p) => p.time)).toEqual([2, 3]);
    expect(s[0]).toEqual({ time: 2, vwap: 1, upper: 1, lower: 1 });
    expect(s[1].vwap).toBeCloseTo(3.25, 12);
    expect(s[1].upper - s[1].vwap).toBeCloseTo(Math.sqrt((1 + 3 * 16) / 4 - 3.25 ** 2), 12);
    expect(anchoredVwapSeries(bars, 4)).toEqual([]);
  });
});
