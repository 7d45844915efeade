import { describe, expect, it } from 'vitest';
import { buildSessionProfiles, computeVolumeProfile, sessionKey, sessionLength, type ProfileBar } from './volumeProfile';

const cn = (y: number, m: number, d: number, h = 0, mi = 0) => Date.UTC(y, m - 1, d, h, mi) / 1000 - 8 * 3600;

// A bar whose whole volume sits at one price.
const at = (price: number, volume: number, time = 0, up = true): ProfileBar => ({
  time,
  open: up ? price : price + 0,
  high: price,
  low: price,
  close: up ? price : price - 0,
  volume,
});

// Rows of 1 between 0 and 24 (24 rows), with the given volume per row.
function rowsOf(volumes: Record<number, number>): ProfileBar[] {
  const bars = [at(0, 1e-6), at(24, 1e-6)];
  for (const [row, v] of Object.entries(volumes)) bars.push(at(Number(row) + 0.5, v));
  return bars;
}

describe('point of control', () => {
  it.each([
    [{ 11: 100, 12: 100 }, 11],
    [{ 3: 100, 10: 100 }, 10],
    [{ 3: 100, 20: 100 }, 3],
    [{ 3: 100, 19: 100 }, 19],
    [{ 3: 101, 12: 100 }, 3],
    [{ 0: 5 }, 0],
  ])('volumes %j -> POC row %d', (volumes, poc) => {
    const p = computeVolumeProfile(rowsOf(volumes), 0, 99)!;
    expect(p.pocIdx).toBe(poc);
    expect(p.pocPrice).toBeCloseTo(poc + 0.5, 9);
  });
});

describe('value area', () => {
  it.each([
    ['the POC alone when it holds 80 %', { 12: 80, 3: 10, 20: 10 }, 70, [12, 12]],
    ['the two rows above when their sum is larger', { 12: 30, 13: 10, 14: 10, 11: 15, 10: 4 }, 70, [14, 12]],
    ['above on a tie', { 12: 30, 13: 10, 14: 9, 11: 15, 10: 4 }, 70, [14, 12]],
    ['the rows below when they are heavier', { 12: 30, 13: 5, 11: 15, 10: 15 }, 70, [12, 10]],
    ['every row for 100 %', { 0: 1, 23: 1, 12: 5 }, 100, [23, 0]],
  ])('%s', (_name, volumes, va, [vah, val]) => {
    const p = computeVolumeProfile(rowsOf(volumes), 0, 99, { vaPercent: va })!;
    expect([p.vahIdx, p.valIdx]).toEqual([vah, val]);
    expect(p.vahPrice).toBeCloseTo(vah + 1, 9);
    expect(p.valPrice).toBeCloseTo(val, 9);
  });
});

describe('rows and volumes', () => {
  it('spreads a bar over the rows it spans by overlap, up or down by its direction', () => {
    const bars: ProfileBar[] = [at(0, 1e-9), at(24, 1e-9), { time: 0, open: 4, high: 4.5, low: 2.5, close: 3, volume: 100 }];
    const p = computeVolumeProfile(bars, 0, 2)!;
    expect([p.bins[2].downVolume, p.bins[3].downVolume, p.bins[4].downVolume]).toEqual([25, 50, 25]);
    expect(p.bins[3].upVolume).toBe(0);
    expect(p.bins[3].delta).toBe(-50);
    expect(p.maxAbsDelta).toBe(50);
  });

  it('counts a bar without volume as 1 and leaves out non-finite prices, but not their volume', () => {
    const bars: ProfileBar[] = [at(1, 0), at(2, -5), { time: 0, open: 1, high: NaN, low: 1, close: 1, volume: 7 }];
    const p = computeVolumeProfile(bars, 0, 2, { rowSize: 4 })!;
    expect(p.totalVolume).toBe(9);
    expect(p.bins.reduce((a, b) => a + b.totalVolume, 0)).toBe(2);
  });

  it('widens a flat range and puts a flat bar in one row', () => {
    const p = computeVolumeProfile([at(10, 5), at(10, 5)], 0, 1)!;
    expect(p.bins[0].priceLow).toBeCloseTo(9.995, 9);
    expect(p.bins[p.bins.length - 1].priceHigh).toBeCloseTo(10.005, 9);
    expect(p.bins.filter((b) => b.totalVolume > 0)).toHaveLength(1);
  });

  it.each([
    [undefined, 24],
    [2, 4],
    [500, 200],
    [7.6, 8],
  ])('row size %s gives %d rows', (rowSize, rows) => {
    expect(computeVolumeProfile([at(1, 1), at(2, 1)], 0, 1, { rowSize })!.bins).toHaveLength(rows);
  });

  it('answers nothing for no bars, an empty range or no finite prices', () => {
    expect(computeVolumeProfile([], 0, 5)).toBeNull();
    expect(computeVolumeProfile([at(1, 1)], 3, 2)).toBeNull();
    expect(computeVolumeProfile([{ time: 0, open: 1, high: NaN, low: NaN, close: 1, volume: 1 }], 0, 0)).toBeNull();
  });
});

describe('sessions', () => {
  it.each([
    ['1d', 0, 'month'],
    ['5m', 0, 'day'],
    ['60m', 0, 'day'],
    ['1w', 0, 'year'],
    ['12M', 0, 'year'],
    ['odd', 0, 'month'],
    ['1d', 2, 'week'],
    ['5m', 4, 'quarter'],
  ])('timeframe %s with mode %d uses %s sessions', (tf, mode, length) => {
    expect(sessionLength(tf, mode)).toBe(length);
  });

  it.each([
    [cn(2024, 3, 10, 23, 59), 'day', '2024-03-10'],
    [cn(2024, 3, 10, 12), 'week', '2024-W0304'], // a Sunday belongs to the week of Monday the 4th
    [cn(2024, 3, 11, 0, 1), 'week', '2024-W0311'],
    [cn(2024, 1, 1), 'week', '2024-W0101'],
    [cn(2023, 12, 31), 'week', '2023-W1225'],
    [cn(2024, 1, 1), 'month', '2024-01'], // 2023-12-31 16:00 UTC
    [cn(2024, 8, 15), 'quarter', '2024-Q3'],
    [cn(2024, 1, 1), 'year', '2024'],
  ])('key of %d by %s is %s', (t, length, key) => {
    expect(sessionKey(t, length as never)).toBe(key);
  });

  // Two daily months: January around 10, February around 20, March back at 10.
  const month = (m: number, price: number) =>
    Array.from({ length: 20 }, (_, i) => ({ time: cn(2024, m, 1 + i), open: price, high: price + 1, low: price - 1, close: price, volume: 10 }));

  it('on a daily chart makes one session per China month', () => {
    const bars = [...month(1, 10), ...month(2, 20)];
    const items = buildSessionProfiles(bars, '1d', { from: 0, to: 39 }, { extendNakedPoc: 0 });
    expect(items.map((s) => [s.startIdx, s.endIdx])).toEqual([
      [0, 19],
      [20, 39],
    ]);
  });

  it('keeps a session that ended before the view while its POC stays untouched, and drops it once touched', () => {
    const bars = [...month(1, 10), ...month(2, 20), ...month(3, 30)];
    const visible = { from: 45, to: 59 };
    const items = buildSessionProfiles(bars, '1d', visible, { extendNakedPoc: 1 });
    expect(items.map((s) => s.startIdx)).toEqual([0, 20, 40]);
    expect(items[0].pocTouchedIdx).toBeNull();
    expect(items[2].pocTouchedIdx).toBeNull(); // it ends at the last bar

    const revisited = [...month(1, 10), ...month(2, 20), ...month(3, 10)];
    const again = buildSessionProfiles(revisited, '1d', visible, { extendNakedPoc: 1 });
    expect(again.map((s) => s.startIdx)).toEqual([20, 40]);
    expect(buildSessionProfiles(bars, '1d', visible, { extendNakedPoc: 0 }).map((s) => s.startIdx)).toEqual([40]);
  });

  it('answers nothing without bars or when the range lies past them', () => {
    expect(buildSessionProfiles([], '1d', { from: 0, to: 5 })).toEqual([]);
    expect(buildSessionProfiles(month(1, 10), '1d', { from: 30, to: 40 })).toEqual([]);
  });
});
