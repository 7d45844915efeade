import { describe, expect, it } from 'vitest';
import { barIntervalClass, barsOf, estimateBarInterval, logicalToTime, nearestBar, timeToLogical, type ChartBar } from './tradingTime';

// Unix seconds of a China wall-clock time.
const cn = (y: number, m: number, d: number, h = 0, mi = 0) => Date.UTC(y, m - 1, d, h, mi) / 1000 - 8 * 3600;
const bar = (ts: number): ChartBar => ({ ts, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10, trade_date: '' });

// 48 five-minute A-share bars per day: 09:35-11:30 and 13:05-15:00.
function fiveMinuteDay(y: number, m: number, d: number): ChartBar[] {
  const out: ChartBar[] = [];
  for (let k = 1; k <= 24; k++) out.push(bar(cn(y, m, d, 9, 30) + k * 300));
  for (let k = 1; k <= 24; k++) out.push(bar(cn(y, m, d, 13, 0) + k * 300));
  return out;
}

describe('bar step and class', () => {
  it.each([
    [[], 86_400, '1d'],
    [[0], 86_400, '1d'],
    [[0, 300, 600, 900, 1500], 300, 'intraday'],
    [[0, 86_400, 172_800, 518_400], 86_400, '1d'],
    [[0, 604_800, 1_209_600], 604_800, '1w'],
    [[0, 2_592_000, 5_270_400], 2_678_400, '1M'],
    [[0, 0, 0], 86_400, '1d'],
  ])('times %j give a step of %d s (%s)', (times, step, cls) => {
    expect(estimateBarInterval(times.map(bar))).toBe(step);
    expect(barIntervalClass(step)).toBe(cls);
  });
});

describe('time to bar position and back', () => {
  it('an empty list maps every time to 0 and every position to now', () => {
    expect(timeToLogical([], cn(2024, 3, 4))).toBe(0);
    expect(logicalToTime([], 12.5, () => 1_700_000_000_123)).toBe(1_700_000_000);
  });

  it('a single bar counts weekdays: a week later is position 5 and back', () => {
    const mon = cn(2024, 3, 4);
    const bars = [bar(mon)];
    expect(timeToLogical(bars, cn(2024, 3, 11))).toBe(5);
    expect(logicalToTime(bars, 5)).toBe(cn(2024, 3, 11));
    expect(logicalToTime(bars, -1)).toBe(cn(2024, 3, 1)); // the Friday before
  });

  it('counts trading time past the last 5-minute bar, skipping the night and the weekend', () => {
    const bars = [...fiveMinuteDay(2024, 3, 7), ...fiveMinuteDay(2024, 3, 8)]; // Thursday, Friday
    const last = bars.length - 1;
    expect(timeToLogical(bars, cn(2024, 3, 11, 9, 30))).toBe(last); // Monday's open
    expect(timeToLogical(bars, cn(2024, 3, 11, 10, 30))).toBeCloseTo(last + 12, 9);
    expect(timeToLogical(bars, cn(2024, 3, 9, 14, 0))).toBe(last); // Saturday = Monday 09:30
    expect(timeToLogical(bars, cn(2024, 3, 10, 20, 0))).toBe(last);
    expect(logicalToTime(bars, last + 12)).toBe(cn(2024, 3, 11, 10, 30));
    expect(logicalToTime(bars, last + 30)).toBe(cn(2024, 3, 11, 13, 30)); // past the lunch break
    expect(timeToLogical(bars, cn(2024, 3, 6, 15, 0))).toBeCloseTo(-1, 9); // Wednesday's close
  });

  it('inside the lunch break snaps to the nearer session and interpolates in the middle', () => {
    const bars = fiveMinuteDay(2024, 3, 7);
    const at1130 = 23;
    expect(bars[at1130].ts).toBe(cn(2024, 3, 7, 11, 30));
    expect(timeToLogical(bars, cn(2024, 3, 7, 11, 40))).toBe(at1130);
    expect(timeToLogical(bars, cn(2024, 3, 7, 12, 50))).toBe(at1130 + 1);
    const noon = timeToLogical(bars, cn(2024, 3, 7, 12, 0));
    expect(noon).toBeGreaterThan(at1130);
    expect(noon).toBeLessThan(at1130 + 1);
  });

  it('lands a China-midnight time on the first intraday bar of that day', () => {
    const bars = [...fiveMinuteDay(2024, 3, 7), ...fiveMinuteDay(2024, 3, 8)];
    expect(timeToLogical(bars, cn(2024, 3, 8))).toBe(48);
  });

  it('matches daily, weekly, monthly and yearly bars by their China calendar', () => {
    const daily = [cn(2024, 3, 4), cn(2024, 3, 5), cn(2024, 3, 6)].map(bar);
    expect(timeToLogical(daily, cn(2024, 3, 5, 14, 30))).toBe(1);
    expect(logicalToTime(daily, 3)).toBe(cn(2024, 3, 7));
    expect(logicalToTime(daily, 4.4)).toBe(cn(2024, 3, 8));
    expect(logicalToTime(daily, 5)).toBe(cn(2024, 3, 11)); // over the weekend

    const weekly = [cn(2023, 12, 25), cn(2024, 1, 1), cn(2024, 1, 8)].map(bar);
    expect(timeToLogical(weekly, cn(2024, 1, 4))).toBe(1); // same ISO week
    expect(timeToLogical(weekly, cn(2023, 12, 31, 12))).toBe(0); // Sunday closes the week of Dec 25

    const monthly = [cn(2024, 1, 1), cn(2024, 2, 1), cn(2024, 3, 1)].map(bar);
    expect(timeToLogical(monthly, cn(2024, 2, 20))).toBe(1);
    expect(logicalToTime(monthly, 3)).toBe(cn(2024, 4, 15));
    expect(timeToLogical(monthly, cn(2024, 6, 3))).toBe(5);

    const yearly = [cn(2021, 1, 1), cn(2022, 1, 1), cn(2023, 1, 1)].map(bar);
    expect(logicalToTime(yearly, 4)).toBe(cn(2025, 7, 1));
    expect(timeToLogical(yearly, cn(2019, 5, 5))).toBe(-2);
  });

  it('interpolates between bars and reads exact positions back', () => {
    const bars = [0, 100, 300].map((t) => bar(1_700_000_000 + t));
    expect(timeToLogical(bars, 1_700_000_050)).toBeCloseTo(0.5, 9);
    expect(logicalToTime(bars, 1.5)).toBe(1_700_000_200);
    expect(logicalToTime(bars, 1.99995)).toBe(1_700_000_300);
  });
});

describe('nearest bar', () => {
  const bars = [100, 200, 400].map(bar);
  it.each([
    [50, 100],
    [149, 100],
    [150, 200],
    [300, 400],
    [299, 200],
    [900, 400],
  ])('time %d -> bar at %d', (t, ts) => {
    expect(nearestBar(bars, t)?.ts).toBe(ts);
  });
  it('none without bars', () => expect(nearestBar([], 5)).toBeUndefined());
});

it.each([
  [cn(2024, 3, 4), '2024-03-04'],
  [cn(2024, 2, 29, 23, 59), '2024-02-29'],
  [cn(2000, 3, 1), '2000-03-01'],
  [cn(1999, 12, 31, 23, 59), '1999-12-31'],
  [cn(1969, 12, 31, 12), '1969-12-31'],
  [cn(2100, 1, 1, 7, 59), '2100-01-01'],
])('a bar at %d carries the China trade date %s', (time, date) => {
  const [b] = barsOf([{ time, open: 1, high: 1, low: 1, close: 1, volume: 1 }]);
  expect(b.trade_date).toBe(date);
});
