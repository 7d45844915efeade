// Bars as the chart and the drawing code see them, and the mapping between times and
// fractional bar positions. Positions outside the data count in A-share trading time on
// intraday charts (nights, the lunch break and weekends are skipped) and in weekdays on
// daily charts; there is no holiday calendar. All calendar reasoning is in China time.

import { CHINA_OFFSET_SECS, chinaClock } from './chinaTime';

export interface ChartBar {
  ts: number; // Unix seconds
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  trade_date: string; // YYYY-MM-DD in China time
}

export type BarIntervalClass = 'intraday' | '1d' | '1w' | '1M' | '12M';

const DAY = 86_400;
const WEEK = 7 * DAY;

// The China date of a time as YYYY-MM-DD (civil date from the day number, without Date).
export function tradeDateOf(unixSecs: number): string {
  const z = Math.floor((unixSecs + CHINA_OFFSET_SECS) / DAY) + 719_468;
  const era = Math.floor(z / 146_097);
  const doe = z - era * 146_097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36_524) - Math.floor(doe / 146_096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return `${year}-${month < 10 ? '0' : ''}${month}-${day < 10 ? '0' : ''}${day}`;
}

export function barsOf(candles: readonly { time: number; open: number; high: number; low: number; close: number; volume: number }[]): ChartBar[] {
  return candles.map((c) => ({
    ts: c.time,
    open: c.open,
    high: c.high,
    low: c.low,
    close: c.close,
    volume: c.volume,
    trade_date: tradeDateOf(c.time),
  }));
}

// The typical step between bars: the upper median of the positive gaps among the last 26.
export function estimateBarInterval(bars: readonly ChartBar[]): number {
  if (bars.length < 2) return DAY;
  const gaps: number[] = [];
  for (let i = Math.max(1, bars.length - 25); i < bars.length; i++) {
    const g = bars[i].ts - bars[i - 1].ts;
    if (g > 0) gaps.push(g);
  }
  if (gaps.length === 0) return DAY;
  gaps.sort((a, b) => a - b);
  return gaps[Math.floor(gaps.length / 2)];
}

export function barIntervalClass(step: number): BarIntervalClass {
  if (step <= 14_400) return 'intraday';
  if (step <= 3 * DAY) return '1d';
  if (step <= 14 * DAY) return '1w';
  if (step <= 60 * DAY) return '1M';
  return '12M';
}

// ---- A-share trading time ----

const chinaDayNumber = (t: number) => Math.floor((t + CHINA_OFFSET_SECS) / DAY);

// Weekday index: Monday to Friday count one each; Saturday and Sunday take the index of
// the following Monday. Day 0 (1970-01-01) was a Thursday.
export function weekdayIndex(t: number): number {
  const w = chinaDayNumber(t) + 3;
  const weeks = Math.floor(w / 7);
  return 5 * weeks + Math.min(w - 7 * weeks, 5);
}

const dayNumberOfIndex = (i: number) => 7 * Math.floor(i / 5) + (((i % 5) + 5) % 5) - 3;
const isWeekend = (t: number) => {
  const w = chinaDayNumber(t) + 3;
  return w - 7 * Math.floor(w / 7) >= 5;
};

// Share of the trading day (09:30-11:30, 13:00-15:00) passed at a time.
function sessionFraction(t: number): number {
  if (isWeekend(t)) return 0;
  const secsOfDay = t + CHINA_OFFSET_SECS - chinaDayNumber(t) * DAY;
  const m = secsOfDay / 60;
  if (m <= 570) return 0;
  if (m <= 690) return (m - 570) / 240;
  if (m < 780) return 0.5;
  if (m <= 900) return 0.5 + (m - 780) / 240;
  return 1;
}

export const tradingTime = (t: number): number => weekdayIndex(t) + sessionFraction(t);

export function fromTradingTime(x: number): number {
  const i = Math.floor(x);
  const f = x - i;
  const minute = f <= 0.5 ? Math.round(570 + f * 240) : Math.round(780 + (f - 0.5) * 240);
  return dayNumberOfIndex(i) * DAY - CHINA_OFFSET_SECS + minute * 60;
}

export const barsPerTradingDay = (step: number): number => Math.max(1, Math.round(14_400 / Math.max(60, step)));

// ---- calendar keys (China time) ----

function isoWeekKey(t: number): number {
  const d = chinaClock(t);
  const weekday = (d.getUTCDay() + 6) % 7; // Monday 0
  const thursday = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() + 3 - weekday));
  const year = thursday.getUTCFullYear();
  const week = Math.floor((thursday.getTime() - Date.UTC(year, 0, 1)) / (WEEK * 1000)) + 1;
  return year * 100 + week;
}

const monthNumber = (t: number) => {
  const d = chinaClock(t);
  return d.getUTCFullYear() * 12 + d.getUTCMonth();
};
const yearOf = (t: number) => chinaClock(t).getUTCFullYear();

function calendarKey(cls: BarIntervalClass): (t: number) => number {
  switch (cls) {
    case '1w':
      return isoWeekKey;
    case '1M':
      return monthNumber;
    case '12M':
      return yearOf;
    default:
      return chinaDayNumber;
  }
}

const chinaMidnight = (dayNumber: number) => dayNumber * DAY - CHINA_OFFSET_SECS;

// First index whose key is at least `key` (keys ascend with the bars).
function lowerBound(bars: readonly ChartBar[], key: number, keyOf: (t: number) => number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (keyOf(bars[mid].ts) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const firstAtOrAfter = (bars: readonly ChartBar[], t: number) => lowerBound(bars, t, (x) => x);

// Index of the bar at exactly this time, or -1.
export function indexOfTime(bars: readonly ChartBar[], t: number): number {
  const i = firstAtOrAfter(bars, t);
  return i < bars.length && bars[i].ts === t ? i : -1;
}

// Distance in bar positions from a bar's time to `t`, counted in the class's calendar.
function calendarDistance(cls: BarIntervalClass, step: number, from: number, t: number): number {
  switch (cls) {
    case 'intraday':
      return (tradingTime(t) - tradingTime(from)) * barsPerTradingDay(step);
    case '1d':
      return weekdayIndex(t) - weekdayIndex(from);
    case '1w':
      return (t - from) / WEEK;
    case '1M':
      return monthNumber(t) - monthNumber(from);
    default:
      return yearOf(t) - yearOf(from);
  }
}

export function timeToLogical(bars: readonly ChartBar[], time: number): number {
  const n = bars.length;
  if (n === 0) return 0;
  const f = firstAtOrAfter(bars, time);
  if (f < n && bars[f].ts === time) return f;

  const step = estimateBarInterval(bars);
  const cls = barIntervalClass(step);
  if (cls !== 'intraday' || (time + CHINA_OFFSET_SECS) % DAY === 0) {
    const keyOf = calendarKey(cls);
    const key = keyOf(time);
    const at = lowerBound(bars, key, keyOf);
    if (at < n && keyOf(bars[at].ts) === key) return at;
  }

  if (time < bars[0].ts) return calendarDistance(cls, step, bars[0].ts, time);
  if (time > bars[n - 1].ts) return n - 1 + calendarDistance(cls, step, bars[n - 1].ts, time);

  const later = bars[f].ts;
  const earlier = bars[f - 1].ts;
  if (cls === 'intraday') {
    const day = chinaDayNumber(time);
    if (chinaDayNumber(earlier) !== chinaDayNumber(later)) {
      if (day === chinaDayNumber(later)) return f;
      if (day === chinaDayNumber(earlier)) return f - 1;
    } else if (later - earlier > 1.5 * step) {
      const minute = (time + CHINA_OFFSET_SECS - day * DAY) / 60;
      if (minute <= 11 * 60 + 45) return f - 1;
      if (minute >= 12 * 60 + 45) return f;
    }
  }
  return f - 1 + (time - earlier) / Math.max(1, later - earlier);
}

function monthStartPlus(t: number, months: number, day: number): number {
  const d = chinaClock(t);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + months, day) / 1000 - CHINA_OFFSET_SECS;
}

export function logicalToTime(bars: readonly ChartBar[], logical: number, now: () => number = Date.now): number {
  const n = bars.length;
  if (n === 0) return Math.floor(now() / 1000);
  const last = n - 1;
  if (logical <= 0 || logical >= last) {
    const base = logical <= 0 ? 0 : last;
    const d = logical - base;
    const t = bars[base].ts;
    if (d === 0) return t;
    const step = estimateBarInterval(bars);
    switch (barIntervalClass(step)) {
      case 'intraday':
        return Math.round(fromTradingTime(tradingTime(t) + d / barsPerTradingDay(step)));
      case '1d':
        return chinaMidnight(dayNumberOfIndex(weekdayIndex(t) + Math.round(d)));
      case '1w':
        return Math.round(t + d * WEEK);
      case '1M':
        return monthStartPlus(t, Math.round(d), 15);
      default: {
        const year = chinaClock(t).getUTCFullYear() + Math.round(d);
        return Date.UTC(year, 6, 1) / 1000 - CHINA_OFFSET_SECS;
      }
    }
  }
  const c = Math.floor(logical);
  const next = Math.min(last, c + 1);
  const m = logical - c;
  if (Math.abs(m) < 1e-4) return bars[c].ts;
  if (Math.abs(1 - m) < 1e-4) return bars[next].ts;
  return Math.round(bars[c].ts + (bars[next].ts - bars[c].ts) * m);
}

// The bar nearest to a time; on a tie the later one (the predecessor wins only when
// strictly nearer).
export function nearestBar(bars: readonly ChartBar[], time: number): ChartBar | undefined {
  if (bars.length === 0) return undefined;
  const f = firstAtOrAfter(bars, time);
  if (f >= bars.length) return bars[bars.length - 1];
  if (f > 0 && time - bars[f - 1].ts < bars[f].ts - time) return bars[f - 1];
  return bars[f];
}
