// Candles as the engine's bars. Intraday bars keep their instant. Daily and longer bars
// span their calendar period in the market's time zone (days, weeks from Monday, months,
// quarters, half-years, years), open at the session's open on its first day and close at
// the session's close on its last trading day, so the engine's period lookups line up,
// a finished period counts as finished on its last bar, and each bar's date and weekday
// read true there.

import type { Candle } from '../types';
import { marketSessionOf } from './symbolInfo';
import { barDurationMs, calendarPeriodOf } from './timeframes';

export interface EngineBar {
  openTime: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  closeTime: number;
  quoteAssetVolume: number;
  numberOfTrades: number;
  takerBuyBaseAssetVolume: number;
  takerBuyQuoteAssetVolume: number;
  ignore: string;
}

const DAY_MS = 86_400_000;
const CHINA_OFFSET_MS = 8 * 3_600_000;

// The candle's own instant in ms: its date when known, else its time.
export function candleKeyMs(c: Candle): number {
  return c.date_ms > 0 ? c.date_ms : c.time * 1000;
}

const offsetFormats = new Map<string, Intl.DateTimeFormat>();

function measuredOffsetMs(instant: number, timeZone: string): number {
  let f = offsetFormats.get(timeZone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    });
    offsetFormats.set(timeZone, f);
  }
  const p: Record<string, number> = {};
  for (const part of f.formatToParts(instant)) if (part.type !== 'literal') p[part.type] = Number(part.value);
  const asUtc = Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second);
  return asUtc - Math.floor(instant / 1000) * 1000;
}

// A zone's offsets over one UTC year: the offset at its start and each change after it
// (found to the minute between twice-monthly samples), so a bar costs a table lookup and
// the zone database is asked a few dozen times a year instead of several times a bar.
interface YearOffsets {
  from: number[];
  offset: number[];
}
const yearTables = new Map<string, YearOffsets>();
const HALF_MONTH_MS = 15 * DAY_MS;

function yearTable(timeZone: string, year: number): YearOffsets {
  const key = `${timeZone}|${year}`;
  let t = yearTables.get(key);
  if (t) return t;
  const start = Date.UTC(year, 0, 1);
  const end = Date.UTC(year + 1, 0, 1);
  t = { from: [start], offset: [measuredOffsetMs(start, timeZone)] };
  let a = start;
  let offA = t.offset[0];
  while (a < end) {
    const b = Math.min(a + HALF_MONTH_MS, end);
    const offB = measuredOffsetMs(b, timeZone);
    if (offB !== offA) {
      // The change lies in (a, b]: narrow it to the minute.
      let lo = a;
      let hi = b;
      while (hi - lo > 60_000) {
        const mid = lo + Math.floor((hi - lo) / 120_000) * 60_000;
        if (measuredOffsetMs(mid, timeZone) === offA) lo = mid;
        else hi = mid;
      }
      t.from.push(hi);
      t.offset.push(offB);
    }
    a = b;
    offA = offB;
  }
  yearTables.set(key, t);
  return t;
}

// The table used last: consecutive bars fall in the same year.
let last: { zone: string; start: number; end: number; table: YearOffsets } | null = null;

// Offset of a time zone from UTC at an instant, in ms.
function zoneOffsetMs(instant: number, timeZone: string): number {
  if (timeZone === 'Etc/UTC' || !Number.isFinite(instant)) return 0;
  let t: YearOffsets;
  if (last && last.zone === timeZone && instant >= last.start && instant < last.end) t = last.table;
  else {
    const year = new Date(instant).getUTCFullYear();
    if (year < 1900 || year > 2200) return measuredOffsetMs(instant, timeZone);
    t = yearTable(timeZone, year);
    last = { zone: timeZone, start: Date.UTC(year, 0, 1), end: Date.UTC(year + 1, 0, 1), table: t };
  }
  let i = t.from.length - 1;
  while (i > 0 && t.from[i] > instant) i--;
  return t.offset[i];
}

// The instant of a local wall-clock time (calendar day as days since 1970-01-01).
export function zonedTimeMs(day: number, minutes: number, timeZone: string): number {
  const wall = day * DAY_MS + minutes * 60_000;
  let t = wall - zoneOffsetMs(wall, timeZone);
  t = wall - zoneOffsetMs(t, timeZone);
  return t;
}

// Bars are dated in China time across the system.
function chinaDay(ms: number): number {
  return Math.floor((ms + CHINA_OFFSET_MS) / DAY_MS);
}

function dayOfYmd(y: number, m0: number, d: number): number {
  return Math.floor(Date.UTC(y, m0, d) / DAY_MS);
}

// First day and the day after the last of the calendar period holding `day`.
export function periodDays(day: number, period: ReturnType<typeof calendarPeriodOf>): [number, number] {
  if (period === 'D' || period === null) return [day, day + 1];
  if (period === 'W') {
    const weekday = (new Date(day * DAY_MS).getUTCDay() + 6) % 7; // Monday 0
    return [day - weekday, day - weekday + 7];
  }
  const date = new Date(day * DAY_MS);
  const y = date.getUTCFullYear();
  const months = period.months;
  const startMonth = Math.floor(date.getUTCMonth() / months) * months;
  return [dayOfYmd(y, startMonth, 1), dayOfYmd(y, startMonth + months, 1)];
}

// The last day of [first, end) the market trades on.
function lastTradingDay(first: number, end: number, weekdays: boolean): number {
  let last = end - 1;
  if (!weekdays) return last;
  while (last > first && isWeekend(last)) last--;
  return last;
}

const isWeekend = (day: number) => {
  const wd = new Date(day * DAY_MS).getUTCDay();
  return wd === 0 || wd === 6;
};

export function toEngineBars(candles: Candle[], pineTimeframe: string, symbol = ''): EngineBar[] {
  const period = calendarPeriodOf(pineTimeframe);
  const duration = barDurationMs(pineTimeframe);
  const session = marketSessionOf(symbol);
  return candles.map((c) => {
    let openTime = candleKeyMs(c);
    let closeTime = openTime + duration - 1;
    if (period !== null) {
      // A period opens at the session's open on its first day and closes with the session
      // of its last trading day, so it is complete on its last bar (a week on its Friday).
      const [first, end] = periodDays(chinaDay(openTime), period);
      const last = period === 'D' ? first : lastTradingDay(first, end, session.weekdays);
      openTime = zonedTimeMs(first, session.openMinutes, session.timezone);
      closeTime = (session.closeMinutes > 0 ? zonedTimeMs(last, session.closeMinutes, session.timezone) : zonedTimeMs(last + 1, 0, session.timezone)) - 1;
    }
    return {
      openTime,
      open: c.open,
      high: c.high,
      low: c.low,
      close: c.close,
      volume: c.volume,
      closeTime,
      quoteAssetVolume: Number.isFinite(c.turnover) ? c.turnover : 0,
      numberOfTrades: 0,
      takerBuyBaseAssetVolume: 0,
      takerBuyQuoteAssetVolume: 0,
      ignore: '',
    };
  });
}
