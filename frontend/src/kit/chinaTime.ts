// China time (UTC+8) for the chart. The chart library reads every timestamp as UTC, so the
// pane hands it times shifted by eight hours ("chart times"): its ticks, day and month
// boundaries and labels then fall on China wall-clock time. Everything outside the library
// (candles, drawings, events) keeps real Unix seconds; convert at the boundary only.

import { TickMarkType } from 'lightweight-charts';

export const CHINA_OFFSET_SECS = 8 * 3600;

export const toChartTime = (unixSecs: number): number => unixSecs + CHINA_OFFSET_SECS;
export const fromChartTime = (chartSecs: number): number => chartSecs - CHINA_OFFSET_SECS;

export const INTRADAY_TIMEFRAMES: ReadonlySet<string> = new Set(['1m', '2m', '3m', '5m', '10m', '15m', '30m', '45m', '60m', '2h', '3h', '4h']);

export const isIntradayTimeframe = (timeframe: string): boolean => INTRADAY_TIMEFRAMES.has(timeframe);

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
const pad2 = (n: number) => String(n).padStart(2, '0');

// The China wall clock of a Unix time, read from a Date in UTC.
export function chinaClock(unixSecs: number): Date {
  return new Date((unixSecs + CHINA_OFFSET_SECS) * 1000);
}

function dateText(d: Date): string {
  return `${WEEKDAYS[d.getUTCDay()]} ${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
}

interface CalendarDay {
  year: number;
  month: number;
  day: number;
}

const isCalendarDay = (v: unknown): v is CalendarDay =>
  !!v && typeof v === 'object' && ['year', 'month', 'day'].every((k) => typeof (v as Record<string, unknown>)[k] === 'number');

// Crosshair label of a time: a number is Unix seconds shown in China time, with the clock
// time on intraday charts; a calendar day is its date; anything else its text.
export function formatChartTime(value: unknown, intraday: boolean): string {
  if (typeof value === 'number' && Number.isFinite(value)) {
    const d = chinaClock(value);
    const date = dateText(d);
    return intraday ? `${date} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}` : date;
  }
  if (isCalendarDay(value)) return dateText(new Date(Date.UTC(value.year, value.month - 1, value.day)));
  return value === undefined || value === null ? '' : String(value);
}

// Time-axis label of a tick; `chartSecs` is a chart time (already China wall clock).
export function tickLabel(chartSecs: number, type: TickMarkType): string {
  const d = new Date(chartSecs * 1000);
  switch (type) {
    case TickMarkType.Year:
      return String(d.getUTCFullYear());
    case TickMarkType.Month:
      return `${d.getUTCMonth() + 1}月`;
    case TickMarkType.DayOfMonth:
      return String(d.getUTCDate());
    case TickMarkType.TimeWithSeconds:
      return `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}`;
    default:
      return `${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
  }
}
