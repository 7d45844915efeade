import { describe, expect, it } from 'vitest';
import type { Candle } from '../../types';
import { bandPath, computeBand, currentMultiple, quantile, type BasisRow } from './valuationBand';

const DAY = 86_400;
const START = 1_600_000_000;
const series = (closes: readonly number[], step = DAY): Candle[] =>
  closes.map((close, i) => ({
    time: START + i * step,
    date_ms: (START + i * step) * 1000,
    open: close,
    high: close,
    low: close,
    close,
    volume: 1,
    turnover: 1,
  }));
const flat = (n: number, close = 10) => series(Array.from({ length: n }, () => close));
const pb = (pbMrq: number | null) => ({ peTtm: null, peMrq: null, pbMrq, psTtm: null, pcfTtm: null });
const row = (periodEndSec: number, equity: number | null): BasisRow => ({
  periodEndSec,
  netProfitAnn: null,
  equity,
  revenueAnn: null,
  cashflowAnn: null,
});

describe('valuation band', () => {
  it('samples every fourth of 1,000 candles and ends on the last one at the current multiple', () => {
    const candles = flat(1000);
    const band = computeBand(candles, pb(2), [], 'pb', 0)!;
    expect(band.points).toHaveLength(251);
    expect(band.points[1].time).toBe(candles[4].time);
    expect(band.points.at(-2)!.time).toBe(candles[996].time);
    expect(band.points.at(-1)).toEqual({ time: candles[999].time, value: 2 });
  });

  it('sets the last sampled point to the current multiple when it is the last candle', () => {
    const closes = Array.from({ length: 221 }, (_, i) => 10 + i);
    const band = computeBand(series(closes), pb(3), [], 'pb', 0)!;
    expect(band.points).toHaveLength(221);
    expect(band.points[0].value).toBeCloseTo((3 * 10) / 230, 12);
    expect(band.points.at(-1)!.value).toBe(3);
  });

  it('rebuilds a past multiple from the fundamental of its period', () => {
    // Price unchanged; equity a year ago half of today's: the multiple then was twice today's.
    const candles = flat(400);
    const basis = [row(START - DAY, 50), row(START + 200 * DAY, 100)];
    const band = computeBand(candles, pb(2), basis, 'pb', 0)!;
    expect(band.points[0].value).toBe(4);
    expect(band.points.find((p) => p.time >= START + 200 * DAY)!.value).toBe(2);
  });

  it.each([
    ['a ratio of 20 is clamped to 8', 5, 16],
    ['a ratio of 0.05 is clamped to 0.15', 2000, 0.3],
  ])('%s', (_, oldEquity, first) => {
    const band = computeBand(flat(10), pb(2), [row(START, oldEquity), row(START + 5 * DAY, 100)], 'pb', 0)!;
    expect(band.points[0].value).toBeCloseTo(first, 12);
  });

  it('skips unusable basis rows and falls back to prices alone', () => {
    const basis = [row(START, -5), row(START + DAY, null), row(START + 2 * DAY, 1e-7)];
    const band = computeBand(series([5, 10]), pb(2), basis, 'pb', 0)!;
    expect(band.points.map((p) => p.value)).toEqual([1, 2]);
  });

  it('keeps the candles of the span only', () => {
    const candles = flat(3 * 365);
    const band = computeBand(candles, pb(1), [], 'pb', 1)!;
    expect(band.points[0].time).toBe(candles.at(-1)!.time - 365 * DAY);
  });

  it.each([
    ['one candle', flat(1), pb(2)],
    ['no multiple', flat(5), pb(null)],
    ['no valuation', flat(5), null],
    ['a last close of 0', series([1, 0]), pb(2)],
  ])('draws nothing with %s', (_, candles, valuation) => {
    expect(computeBand(candles, valuation, [], 'pb', 0)).toBeNull();
  });

  it('reads PE from TTM, else MRQ', () => {
    expect(currentMultiple({ ...pb(1), peTtm: null, peMrq: 7 }, 'pe')).toBe(7);
    expect(currentMultiple({ ...pb(1), peTtm: 9, peMrq: 7 }, 'pe')).toBe(9);
    expect(currentMultiple({ ...pb(1), psTtm: Number.NaN }, 'ps')).toBeNull();
  });

  it('quantiles, percentile and vertical range', () => {
    expect(quantile([1, 2, 3, 4, 5], 0.3)).toBeCloseTo(2.2, 12);
    const band = computeBand(series([10, 20, 30, 40, 50]), pb(5), [], 'pb', 0)!;
    // values 1, 2, 3, 4, 5 (the last one is N = 5)
    expect(band.p30).toBeCloseTo(2.2, 12);
    expect(band.p70).toBeCloseTo(3.8, 12);
    expect(band.percentile).toBe(100);
    expect(band.low).toBe(0);
    expect(band.high).toBeCloseTo(5.6, 12);
    expect(bandPath(band).split(' ')[0]).toBe('M0.0,96.0');
  });
});
