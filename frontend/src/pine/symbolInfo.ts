// What the engine is told about an instrument: by its market suffix, with that market's
// currency, exchange time zone and regular session, so a script sees each bar's own date,
// weekday and hour.

export interface PineSymbolInfo {
  ticker: string;
  tickerid: string;
  prefix: string;
  description: string;
  type: string;
  currency: string;
  timezone: string;
  session: string;
  mintick: number;
  minmove: number;
  pricescale: number;
  pointvalue: number;
}

export interface MarketSession {
  type: string;
  currency: string;
  timezone: string;
  session: string;
  // Local time of the session's open and close, minutes after midnight (a close of 0 is
  // the day's end).
  openMinutes: number;
  closeMinutes: number;
  // Trades Monday to Friday only (else every day).
  weekdays: boolean;
}

const CN: MarketSession = {
  type: 'stock',
  currency: 'CNY',
  timezone: 'Asia/Shanghai',
  session: '0930-1500',
  openMinutes: 570,
  closeMinutes: 900,
  weekdays: true,
};
const OTHER: MarketSession = { type: 'crypto', currency: 'USD', timezone: 'Etc/UTC', session: '24x7', openMinutes: 0, closeMinutes: 0, weekdays: false };

const MARKETS: Record<string, MarketSession> = {
  SH: CN,
  SZ: CN,
  BJ: CN,
  HK: { type: 'stock', currency: 'HKD', timezone: 'Asia/Hong_Kong', session: '0930-1600', openMinutes: 570, closeMinutes: 960, weekdays: true },
  US: { type: 'stock', currency: 'USD', timezone: 'America/New_York', session: '0930-1600', openMinutes: 570, closeMinutes: 960, weekdays: true },
  CRYPTO: OTHER,
  FX: { type: 'forex', currency: 'USD', timezone: 'Etc/UTC', session: '0000-0000:23456', openMinutes: 0, closeMinutes: 0, weekdays: true },
  METAL: { type: 'commodity', currency: 'USD', timezone: 'Etc/UTC', session: '0000-0000:23456', openMinutes: 0, closeMinutes: 0, weekdays: true },
};

export function splitCode(code: string): { ticker: string; suffix: string } {
  const dot = code.lastIndexOf('.');
  if (dot <= 0) return { ticker: code, suffix: '' };
  return { ticker: code.slice(0, dot), suffix: code.slice(dot + 1) };
}

export function marketSessionOf(code: string): MarketSession {
  const suffix = splitCode(code).suffix.toUpperCase();
  return Object.prototype.hasOwnProperty.call(MARKETS, suffix) ? MARKETS[suffix] : OTHER;
}

export function symbolInfoFor(code: string): PineSymbolInfo {
  const { ticker, suffix } = splitCode(code);
  const m = marketSessionOf(code);
  return {
    ticker,
    tickerid: code,
    prefix: suffix,
    description: code,
    type: m.type,
    currency: m.currency,
    timezone: m.timezone,
    session: m.session,
    mintick: 0.01,
    minmove: 1,
    pricescale: 100,
    pointvalue: 1,
  };
}
