// A fake TickFlow and Sina A-share minute service on 127.0.0.1 for the browser tests of the
// real binary, speaking their wire formats (the bodies of the C++ fixtures in
// src/providers/tickflow/tests/fixtures and the Sina minute rows the parser reads):
//   /tickflow/klines              one symbol's daily bars, column-wise, `count` bars up to `end_time`
//   /tickflow/klines/batch        the last two bars of each known symbol (end-of-day quotes)
//   /tickflow/exchanges[/X/instruments]   the instrument catalogue
//   /sina/cn/api/json_v2.php/CN_MarketDataService.getKLineData   minute rows
//   /yahoo/v8/finance/chart/{symbol}   a recorded Yahoo chart body (only when `yahoo` is given)
// Symbols it does not hold answer TickFlow's "symbol not found", which does not count
// against the provider's health. `env` points the binary at it.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { startSession } from './quorvel.mjs';

export { chinaTime, dailyBars, fiveMinuteBars } from '../../frontend/tests/browser/bars.mjs';

const KLINE_PATH = '/tickflow/klines';
const YAHOO_FIXTURES = join(import.meta.dirname, '../../src/providers/yahoo/tests/fixtures');
const YAHOO_NOT_FOUND = readFileSync(join(YAHOO_FIXTURES, 'chart_not_found.json'), 'utf8');
// A recorded Yahoo chart body by its fixture name ("chart_AAPL_2020-01-02_daily").
export const yahooFixture = (name) => readFileSync(join(YAHOO_FIXTURES, `${name}.json`), 'utf8');
const MINUTE_PATH = '/sina/cn/api/json_v2.php/CN_MarketDataService.getKLineData';
const CN = /\.(SH|SZ|BJ)$/;

// Column-wise bars as TickFlow sends them; A-share volumes in lots.
function columns(code, bars) {
  const lots = CN.test(code) ? 100 : 1;
  return {
    timestamp: bars.map((b) => b.date_ms),
    open: bars.map((b) => b.open),
    high: bars.map((b) => b.high),
    low: bars.map((b) => b.low),
    close: bars.map((b) => b.close),
    volume: bars.map((b) => b.volume / lots),
    amount: bars.map((b) => b.turnover),
  };
}

const pad = (n) => String(n).padStart(2, '0');
// "2024-03-07 09:35:00" in China time.
function chinaText(ms) {
  const d = new Date(ms + 8 * 3_600_000);
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
}

// "sz300750" -> "300750.SZ".
const fromSinaSymbol = (s) => `${s.slice(2)}.${s.slice(0, 2).toUpperCase()}`;

// A few rows per exchange, so that the start-up catalogue load succeeds.
const INSTRUMENTS = {
  SH: [{ symbol: '600519.SH', exchange: 'SH', code: '600519', name: '贵州茅台', type: 'stock' }],
  SZ: [{ symbol: '300750.SZ', exchange: 'SZ', code: '300750', name: '宁德时代', type: 'stock' }],
  BJ: [{ symbol: '430047.BJ', exchange: 'BJ', code: '430047', name: '诺思兰德', type: 'stock' }],
  HK: [{ symbol: '00700.HK', exchange: 'HK', code: '00700', name: '腾讯控股', type: 'stock' }],
  US: [{ symbol: 'AAPL.US', exchange: 'NASDAQ', code: 'AAPL', name: 'Apple Inc.', type: 'stock' }],
};

// `daily` and `minute` map a code to its bars (the page's candle shape); `perRequest` caps
// the daily bars of one answer (a code's newest ones first, older ones through `end_time`),
// `instruments` maps an exchange ("SH", ...) to its rows ({symbol, exchange, code, name,
// type}). `gate(query)`, when set, is awaited before a /klines answer (a test holds one
// back with it).
// `yahoo` maps a Yahoo symbol ("AAPL") to the chart body it answers for every range (the
// recorded fixtures of src/providers/yahoo/tests/fixtures); other symbols get Yahoo's 404.
export async function startFakeProviders({ daily = {}, minute = {}, instruments = INSTRUMENTS, perRequest = 2500, yahoo = null } = {}) {
  const fake = {
    daily: new Map(Object.entries(daily)),
    minute: new Map(Object.entries(minute)),
    instruments,
    requests: [],
    gate: null,
  };
  const send = (res, status, body) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'content-length': Buffer.byteLength(text) });
    res.end(text);
  };
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const q = Object.fromEntries(url.searchParams);
    fake.requests.push({ path: url.pathname, query: q });
    try {
      if (url.pathname === KLINE_PATH) {
        const bars = fake.daily.get(q.symbol);
        if (!bars) return send(res, 200, { code: 404, message: `symbol not found: ${q.symbol}`, data: null });
        await fake.gate?.(q);
        const end = q.end_time === undefined ? Infinity : Number(q.end_time);
        const upTo = bars.filter((b) => b.date_ms <= end);
        const picked = upTo.slice(Math.max(0, upTo.length - Math.min(perRequest, Number(q.count ?? 2500))));
        return send(res, 200, { code: 0, message: 'ok', data: { symbol: q.symbol, period: '1d', adjust: q.adjust, ...columns(q.symbol, picked) } });
      }
      if (url.pathname === `${KLINE_PATH}/batch`) {
        const data = {};
        for (const code of (q.symbols ?? '').split(',')) {
          const bars = fake.daily.get(code);
          if (bars) data[code] = columns(code, bars.slice(-2));
        }
        return send(res, 200, { code: 0, message: 'ok', data });
      }
      if (url.pathname === '/tickflow/exchanges') {
        const data = Object.entries(fake.instruments).map(([exchange, rows]) => ({ exchange, name: exchange, count: rows.length }));
        return send(res, 200, { code: 0, data });
      }
      const list = /^\/tickflow\/exchanges\/([A-Z]+)\/instruments$/.exec(url.pathname);
      if (list) {
        const rows = fake.instruments[list[1]] ?? [];
        return send(res, 200, { code: 0, total: rows.length, data: rows });
      }
      if (url.pathname === MINUTE_PATH) {
        const bars = fake.minute.get(fromSinaSymbol(q.symbol ?? '')) ?? [];
        const rows = bars.slice(-Number(q.datalen ?? 1023)).map((b) => ({
          day: chinaText(b.date_ms), open: b.open.toFixed(3), high: b.high.toFixed(3), low: b.low.toFixed(3),
          close: b.close.toFixed(3), volume: String(b.volume), amount: b.turnover.toFixed(4),
        }));
        return send(res, 200, rows);
      }
      const chart = /^\/yahoo\/v8\/finance\/chart\/([^/]+)$/.exec(url.pathname);
      if (yahoo && chart) {
        const body = yahoo[decodeURIComponent(chart[1])];
        return body ? send(res, 200, body) : send(res, 404, YAHOO_NOT_FOUND);
      }
      send(res, 404, { code: 404, message: 'not found' });
    } catch (e) {
      send(res, 500, { code: 500, message: String(e) });
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  fake.env = { QUORVEL_TICKFLOW_BASE_URL: `${origin}/tickflow`, QUORVEL_SINA_CN_MINUTE_BASE_URL: `${origin}/sina` };
  if (yahoo) fake.env.QUORVEL_YAHOO_BASE_URL = `${origin}/yahoo`;
  fake.klineCalls = (symbol) => fake.requests.filter((r) => r.path === KLINE_PATH && r.query.symbol === symbol).map((r) => r.query);
  fake.close = () => new Promise((ok) => {
    server.closeAllConnections?.();
    server.close(() => ok());
  });
  return fake;
}

// One browser session on a binary that reaches these fakes, for the tests of a file.
export function fakeProviderSession(options, env = {}) {
  const session = {};
  before(async () => {
    session.fake = await startFakeProviders(options);
    Object.assign(session, await startSession({ ...session.fake.env, ...env }));
  });
  after(async () => {
    await session.stop?.();
    await session.fake?.close();
  });
  return session;
}
