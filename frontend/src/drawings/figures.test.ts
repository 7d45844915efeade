import { describe, expect, it } from 'vitest';
import type { ChartBar } from '../kit/tradingTime';
import {
  abcdRatios,
  classifyHarmonic,
  cypherRatios,
  durationLabel,
  fibSpiralPoints,
  fibTimeZones,
  infoLineStats,
  measureStats,
  positionStats,
} from './figures';

const bar = (ts: number): ChartBar => ({ ts, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10, trade_date: '' });
const pt = (time: number, price: number) => ({ time, price });

describe('measure figures', () => {
  it.each([
    [90_000, '1天1时'],
    [86_400, '1天'],
    [3600, '1小时'],
    [3660, '1时1分'],
    [7199, '1时59分'],
    [60, '1分钟'],
    [119, '1分钟'],
    [59, '59秒'],
    [0, '0秒'],
    [-90_000, '1天1时'],
  ])('a span of %d s reads %s', (secs, label) => expect(durationLabel(secs)).toBe(label));

  it('counts the bars within both ends, in either order, and the change from the first point', () => {
    const bars = [100, 200, 300, 400, 500].map(bar);
    expect(measureStats(bars, pt(200, 10), pt(400, 12))).toEqual({ priceDiff: 2, pctChange: 20, barCount: 3, durationLabel: '3分钟' });
    expect(measureStats(bars, pt(450, -10), pt(150, -12)).barCount).toBe(3);
    expect(measureStats(bars, pt(450, -10), pt(150, -12)).pctChange).toBeCloseTo(-20, 12);
    expect(measureStats(bars, pt(210, 0), pt(220, 5))).toMatchObject({ pctChange: 0, barCount: 0 });
    expect(measureStats([], pt(1, 1), pt(2, 2)).barCount).toBe(0);
  });

  it.each([
    [10, -10, 45],
    [10, 10, -45],
    [0.5, -10, 84.289],
    [0, 0, 0],
    [-10, 0, -180],
  ])('an info line along (%d, %d) px has an angle of %d°', (dx, dy, deg) => {
    expect(infoLineStats([], pt(0, 1), pt(1, 2), dx, dy).angleDeg).toBeCloseTo(deg, 2);
  });
});

describe('position figures', () => {
  it.each([
    ['long_position', 10, 10.6, 9.7, { rewardDiff: 0.6, rewardPct: 6, riskDiff: 0.3, riskPct: 3, riskRewardRatio: 2 }],
    ['short_position', 10, 9.4, 10.3, { rewardDiff: 0.6, rewardPct: 6, riskDiff: 0.3, riskPct: 3, riskRewardRatio: 2 }],
    ['long_position', 10, 11, 10, { rewardDiff: 1, rewardPct: 10, riskDiff: 0, riskPct: 0, riskRewardRatio: 0 }],
    ['long_position', 0, 1, -1, { rewardDiff: 1, rewardPct: 100, riskDiff: 1, riskPct: 100, riskRewardRatio: 1 }],
    ['short_position', -5, -6, -4, { rewardDiff: 1, rewardPct: 20, riskDiff: 1, riskPct: 20, riskRewardRatio: 1 }],
  ] as const)('%s entry %d target %d stop %d', (tool, entry, target, stop, want) => {
    const got = positionStats(tool, entry, target, stop);
    for (const [k, v] of Object.entries(want)) expect(got[k as keyof typeof got]).toBeCloseTo(v, 9);
  });
});

describe('pattern ratios', () => {
  // X=0, A=100: AB/XA and AD/XA are set by B and D.
  const xabcd = (b: number, d: number) => [pt(1, 0), pt(2, 100), pt(3, 100 - b * 100), pt(4, 80), pt(5, 100 - d * 100)];
  it.each([
    [0.62, 0.79, 'Gartley 加特利'],
    [0.45, 0.886, 'Bat 蝙蝠'],
    [0.786, 1.27, 'Butterfly 蝴蝶'],
    [0.5, 1.618, 'Crab 螃蟹'],
    [0.3, 0.5, 'XABCD'],
  ])('AB/XA %d and AD/XA %d name %s', (b, d, name) => {
    const r = classifyHarmonic(xabcd(b, d));
    expect(r?.patternName).toBe(name);
    expect(r?.abXa).toBeCloseTo(b, 9);
    expect(r?.adXa).toBeCloseTo(d, 9);
  });

  it('needs five points, and a zero leg gives a zero ratio', () => {
    expect(classifyHarmonic(xabcd(0.5, 0.5).slice(0, 4))).toBeNull();
    expect(cypherRatios([pt(1, 1), pt(2, 2)])).toBeNull();
    const flat = classifyHarmonic([pt(1, 5), pt(2, 5), pt(3, 5), pt(4, 5), pt(5, 5)]);
    expect(flat).toEqual({ abXa: 0, bcAb: 0, cdBc: 0, adXa: 0, patternName: 'XABCD' });
    expect(cypherRatios([pt(1, 0), pt(2, 10), pt(3, 4), pt(4, 12), pt(5, 3)])).toEqual({ abXa: 0.6, xcXa: 1.2, cdXc: 0.75 });
    expect(abcdRatios(pt(1, 10), pt(2, 20), pt(3, 15), pt(4, 25))).toEqual({ bcAb: 0.5, cdBc: 2 });
    expect(abcdRatios(pt(1, 10), pt(2, 10), pt(3, 10), pt(4, 25))).toEqual({ bcAb: 0, cdBc: 0 });
  });
});

describe('Fibonacci time and spiral', () => {
  it('places the time zones at the Fibonacci numbers of the unit', () => {
    expect(fibTimeZones(1000, 1100).map((z) => z.time)).toEqual([1000, 1100, 1200, 1300, 1500, 1800, 2300, 3100, 4400]);
  });

  it('grows the spiral by the golden ratio each quarter turn and stops before 2400 px', () => {
    const r = (p: { x: number; y: number }) => Math.hypot(p.x, p.y);
    // 3.5π is seven quarter turns: from 16 px the spiral ends near 16 × 1.618^7 = 464 px.
    const small = fibSpiralPoints(0, 0, 100, 0, 140);
    expect(small).toHaveLength(141);
    expect(small[0]).toEqual({ x: 16, y: 0 });
    expect(r(small[20]) / r(small[0])).toBeCloseTo(1.61803398875, 6);
    expect(r(small[140])).toBeCloseTo(16 * 1.61803398875 ** 7, 6);
    // From 160 px it would pass 2400 px after about five and a half quarter turns.
    const big = fibSpiralPoints(0, 0, 1000, 0, 140);
    expect(big.length).toBeLessThan(141);
    expect(Math.max(...big.map(r))).toBeLessThanOrEqual(2400);
    expect(fibSpiralPoints(0, 0, 10, 0, 120)[0].x).toBe(4); // the smallest start radius
  });
});
