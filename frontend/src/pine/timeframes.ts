// Page timeframe ids and Pine timeframe strings, both ways, with the bar length of each.

const PAGE_TO_PINE: Record<string, string> = {
  '1m': '1',
  '2m': '2',
  '3m': '3',
  '5m': '5',
  '10m': '10',
  '15m': '15',
  '30m': '30',
  '45m': '45',
  '60m': '60',
  '2h': '120',
  '3h': '180',
  '4h': '240',
  '1d': 'D',
  '1w': 'W',
  '1M': 'M',
  '3M': '3M',
  '6M': '6M',
  '12M': '12M',
};

const PINE_TO_PAGE: Record<string, string> = Object.fromEntries(Object.entries(PAGE_TO_PINE).map(([page, pine]) => [pine, page]));

const DAY_MS = 86_400_000;

const DURATION_MS: Record<string, number> = {
  D: DAY_MS,
  W: 7 * DAY_MS,
  M: 30 * DAY_MS,
  '3M': 90 * DAY_MS,
  '6M': 180 * DAY_MS,
  '12M': 365 * DAY_MS,
};

const own = (table: Record<string, string | number>, key: string) => (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined);

export function mapTimeframeToPine(pageId: string): string {
  return (own(PAGE_TO_PINE, String(pageId)) as string | undefined) ?? 'D';
}

export function normalizePineTimeframe(text: string): string {
  const t = String(text ?? '').trim();
  if (t === '') return '';
  const upper = t.toUpperCase();
  if (upper === '1D' || upper === 'D') return 'D';
  if (upper === '1W' || upper === 'W') return 'W';
  if (upper === '1M' || upper === 'M') return t === '1m' ? '1' : 'M';
  let m = /^(\d+)m$/.exec(t);
  if (m) return String(Number(m[1]));
  m = /^(\d+)[hH]$/.exec(t);
  if (m) return String(Number(m[1]) * 60);
  if (/^\d+$/.test(t)) return String(Number(t));
  return upper;
}

// The page id for a requested Pine timeframe; the job's own timeframe when there is none.
export function mapPineToTimeframe(pine: string, fallback: string): string {
  const n = normalizePineTimeframe(pine);
  if (n === '') return fallback;
  return (own(PINE_TO_PAGE, n) as string | undefined) ?? fallback;
}

// Length of one bar of a Pine timeframe; a day when the string is not one of ours.
export function barDurationMs(pine: string): number {
  const n = normalizePineTimeframe(pine);
  const fixed = own(DURATION_MS, n) as number | undefined;
  if (fixed !== undefined) return fixed;
  if (/^\d+$/.test(n) && Number(n) > 0) return Number(n) * 60_000;
  return DAY_MS;
}

// Calendar periods of a Pine timeframe: months per bar (monthly and longer), 'W' for weeks
// from Monday, 'D' for days; null for intraday lengths.
export type CalendarPeriod = { months: number } | 'W' | 'D' | null;

export function calendarPeriodOf(pine: string): CalendarPeriod {
  const n = normalizePineTimeframe(pine);
  if (n === 'D') return 'D';
  if (n === 'W') return 'W';
  if (n === 'M') return { months: 1 };
  const m = /^(\d+)M$/.exec(n);
  if (m && Number(m[1]) > 0) return { months: Number(m[1]) };
  return null;
}
