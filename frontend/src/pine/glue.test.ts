// @vitest-environment node
import * as pinets from 'pinets';
import { describe, expect, it, vi } from 'vitest';
import type { Candle } from '../types';
import { toEngineBars, zonedTimeMs } from './engineBars';
import { MA_CROSS_STRATEGY, MONTHLY_SECURITY } from './fixtures/pineSources';
import { sampleBars } from './fixtures/sampleBars';
import { checkPineSource } from './sourceCheck';
import { symbolInfoFor } from './symbolInfo';
import { mapPineToTimeframe, mapTimeframeToPine, normalizePineTimeframe } from './timeframes';
import { installEngineFixes } from './worker/engineFixes';
import { createDataProvider, handleWorkerMessage, runPineJob, splitOverrides, type Engine, type PendingRequest, type RunMessage } from './worker/jobRunner';

installEngineFixes(pinets.Context as never, pinets.PineTS as never);
const engine = pinets as unknown as Engine;
const DAY = 86_400;
const CHINA = 8 * 3600;
const chinaMidnight = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d) / 1000 - CHINA;
const daily = (times: number[]): Candle[] =>
  times.map((time, i) => ({ time, date_ms: time * 1000, open: 10 + i, high: 11 + i, low: 9 + i, close: 10.5 + i, volume: 100, turnover: 1000 }));
const job = (over: Partial<RunMessage>): RunMessage => ({
  type: 'run',
  jobId: 1,
  code: '',
  candles: [],
  symbol: '600519.SH',
  timeframe: '1d',
  inputs: {},
  ...over,
});

// Daily bars grouped into weeks or months, dated on each period's last bar (as the back end aggregates).
function aggregate(candles: Candle[], key: (d: Date) => number): Candle[] {
  const out: Candle[] = [];
  let last: number | null = null;
  for (const c of candles) {
    const k = key(new Date((c.time + CHINA) * 1000));
    if (k !== last) out.push({ ...c });
    else
      Object.assign(out[out.length - 1], {
        time: c.time,
        date_ms: c.date_ms,
        close: c.close,
        high: Math.max(out[out.length - 1].high, c.high),
        low: Math.min(out[out.length - 1].low, c.low),
      });
    last = k;
  }
  return out;
}

describe('timeframes', () => {
  it('maps page ids, Pine strings and free text', () => {
    expect(['1m', '2h', '1d', '1w', '1M', '12M', 'bogus'].map(mapTimeframeToPine)).toEqual(['1', '120', 'D', 'W', 'M', '12M', 'D']);
    expect(['', ' ', '1d', 'w', '1m', '1M', 'm', '15m', '4h', '060', '3M', '12m', 'x'].map(normalizePineTimeframe)).toEqual([
      '',
      '',
      'D',
      'W',
      '1',
      'M',
      'M',
      '15',
      '240',
      '60',
      '3M',
      '12',
      'X',
    ]);
    expect(['', '5', '240', 'W', 'M', '6M', '7', 'S'].map((t) => mapPineToTimeframe(t, '1d'))).toEqual(['1d', '5m', '4h', '1w', '1M', '6M', '1d', '1d']);
  });
});

describe('engine bars', () => {
  it('keeps intraday instants and spans calendar periods for daily and longer bars', () => {
    const [m5] = toEngineBars([{ ...daily([1_700_000_100])[0], turnover: NaN }], '5', '600519.SH');
    expect(m5).toMatchObject({ openTime: 1_700_000_100_000, closeTime: 1_700_000_399_999, quoteAssetVolume: 0, ignore: '' });
    const jan31 = daily([chinaMidnight(2024, 1, 31)]);
    const iso = (ms: number) => new Date(ms).toISOString();
    const [d] = toEngineBars(jan31, 'D', '600519.SH');
    expect([iso(d.openTime), iso(d.closeTime)]).toEqual(['2024-01-31T01:30:00.000Z', '2024-01-31T06:59:59.999Z']);
    const [m] = toEngineBars(jan31, 'M', '600519.SH');
    expect([iso(m.openTime), iso(m.closeTime)]).toEqual(['2024-01-01T01:30:00.000Z', '2024-01-31T06:59:59.999Z']);
    const [w] = toEngineBars(jan31, 'W', 'AAPL.US'); // a Wednesday; the week closes with Friday's session
    expect([iso(w.openTime), iso(w.closeTime)]).toEqual(['2024-01-29T14:30:00.000Z', '2024-02-02T20:59:59.999Z']);
    const [aug] = toEngineBars(daily([chinaMidnight(2024, 8, 12)]), 'M', '600519.SH'); // August 2024 ends on a Saturday
    expect(iso(aug.closeTime)).toBe('2024-08-30T06:59:59.999Z');
    const [btcWeek] = toEngineBars(daily([chinaMidnight(2024, 1, 31)]), 'W', 'BTCUSDT.CRYPTO'); // trades on Sundays
    expect(iso(btcWeek.closeTime)).toBe('2024-02-04T23:59:59.999Z');
    const [q] = toEngineBars(daily([chinaMidnight(2024, 8, 15)]), '3M', 'BTCUSDT.CRYPTO');
    expect([iso(q.openTime), iso(q.closeTime)]).toEqual(['2024-07-01T00:00:00.000Z', '2024-09-30T23:59:59.999Z']);
  });

  it('follows a zone through its daylight-saving changes', () => {
    // New York's session open across the 2024 changes (10 March, 3 November) and the
    // first and last days of the year: 09:30 local in EST and EDT.
    const day = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d) / 86_400_000;
    const open = (y: number, m: number, d: number) => new Date(zonedTimeMs(day(y, m, d), 570, 'America/New_York')).toISOString();
    expect([open(2024, 1, 1), open(2024, 3, 8), open(2024, 3, 11), open(2024, 11, 1), open(2024, 11, 4), open(2024, 12, 31)]).toEqual([
      '2024-01-01T14:30:00.000Z',
      '2024-03-08T14:30:00.000Z',
      '2024-03-11T13:30:00.000Z',
      '2024-11-01T13:30:00.000Z',
      '2024-11-04T14:30:00.000Z',
      '2024-12-31T14:30:00.000Z',
    ]);
    // The hour that does not exist and the one that comes twice.
    expect(new Date(zonedTimeMs(day(2024, 3, 10), 150, 'America/New_York')).toISOString()).toMatch(/^2024-03-10T0[67]:30:00.000Z$/);
    expect(new Date(zonedTimeMs(day(2024, 11, 3), 90, 'America/New_York')).toISOString()).toMatch(/^2024-11-03T0[56]:30:00.000Z$/);
    expect(new Date(zonedTimeMs(day(2024, 6, 1), 570, 'Asia/Shanghai')).toISOString()).toBe('2024-06-01T01:30:00.000Z');
  });

  it('gives each market its own session and time zone', () => {
    expect(symbolInfoFor('600519.SH')).toMatchObject({
      ticker: '600519',
      prefix: 'SH',
      type: 'stock',
      currency: 'CNY',
      timezone: 'Asia/Shanghai',
      session: '0930-1500',
    });
    expect(symbolInfoFor('00700.HK')).toMatchObject({ currency: 'HKD', timezone: 'Asia/Hong_Kong', type: 'stock' });
    expect(symbolInfoFor('AAPL.US')).toMatchObject({ currency: 'USD', timezone: 'America/New_York', session: '0930-1600' });
    expect(symbolInfoFor('EURUSD.FX')).toMatchObject({ type: 'forex', timezone: 'Etc/UTC' });
    expect(symbolInfoFor('XAUUSD.METAL')).toMatchObject({ type: 'commodity' });
    expect(symbolInfoFor('BTCUSDT')).toMatchObject({ ticker: 'BTCUSDT', prefix: '', type: 'crypto', currency: 'USD', timezone: 'Etc/UTC', session: '24x7' });
  });
});

describe('data provider', () => {
  it('answers the job series itself and fetches any other series once per job', async () => {
    const bars = toEngineBars(daily([chinaMidnight(2024, 1, 2)]), 'D', '600519.SH');
    const ask = vi.fn(async () => daily([chinaMidnight(2024, 1, 5)]));
    const p = createDataProvider(7, '600519.SH', 'D', bars, ask);
    expect(await p.getMarketData('600519.SH', '1D')).toBe(bars);
    expect(await p.getMarketData('', '')).toBe(bars);
    const [a, b] = await Promise.all([p.getMarketData('600519.SH', 'W'), p.getMarketData(' 600519.SH ', '1W')]);
    expect(a).toBe(b);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(ask).toHaveBeenCalledWith(7, '600519.SH', 'W');
    expect((await p.getSymbolInfo('')).tickerid).toBe('600519.SH');
  });

  it('keeps a failed request failed for the rest of the job', async () => {
    const ask = vi.fn(async () => Promise.reject(new Error('获取失败')));
    const p = createDataProvider(1, 'A.SH', 'D', [], ask);
    await expect(p.getMarketData('B.SH', 'D')).rejects.toThrow('获取失败');
    await expect(p.getMarketData('B.SH', 'D')).rejects.toThrow('获取失败');
    expect(ask).toHaveBeenCalledTimes(1);
  });
});

describe('inputs and sources', () => {
  it('drops empty numeric inputs and hands strategy properties over apart', () => {
    const metas = [
      { varId: 'len', type: 'int', title: 'Len' },
      { type: 'string', title: 'Mode' },
      { varId: 'note', type: 'string', title: 'Note' },
    ];
    const { overrides, props } = splitOverrides(
      {
        len: '',
        in_1: 'x',
        note: '',
        ghost: '',
        __strategy_initial_capital: '5000',
        __strategy_pyramiding: 2.7,
        __strategy_default_qty_type: 'percent_of_equity',
        __strategy_commission_type: 'bogus',
        __strategy_slippage: -1,
      },
      metas,
    );
    expect(overrides).toEqual({ Mode: 'x', note: '' });
    expect(props).toEqual({ initial_capital: 5000, pyramiding: 2, default_qty_type: 'percent_of_equity' });
  });

  it('never lets text without a Pine version run as JavaScript', () => {
    expect(checkPineSource('//@PineTS\nplot(close)')).toMatchObject({ ok: false });
    expect(checkPineSource('//@version=4\nstudy("x")')).toMatchObject({ ok: false });
    expect(checkPineSource('   ')).toMatchObject({ ok: false });
    expect(checkPineSource('indicator("x")\nplot(close)')).toEqual({ ok: true, code: 'indicator("x")\nplot(close)\n//@version=5\n' });
    expect(checkPineSource('// @version = 6\nplot(close)')).toMatchObject({ ok: true, code: '// @version = 6\nplot(close)' });
  });
});

describe('runs on the engine', () => {
  it('refuses JavaScript in a Pine script and stops endless loops', async () => {
    const candles = sampleBars(30);
    await expect(runPineJob(engine, job({ code: '//@PineTS\n(context) => { fetch("x") }', candles }), async () => [])).rejects.toThrow(/PineTS/);
    const globalFetch = vi.spyOn(globalThis, 'fetch');
    const js = await runPineJob(engine, job({ code: 'fetch("http://127.0.0.1:9/");\nplot(close)', candles }), async () => []).catch((e: Error) => e);
    expect(globalFetch).not.toHaveBeenCalled();
    expect(js).toBeInstanceOf(Error);
    globalFetch.mockRestore();
    const loop = '//@version=5\nindicator("loop")\nx = 0\nwhile true\n    x += 1\nplot(x)\n';
    await expect(runPineJob(engine, job({ code: loop, candles }), async () => [])).rejects.toThrow(/Loop exceeded/);
  });

  it('gives monthly values on the 31st and true weekdays from calendar periods', async () => {
    const times: number[] = [];
    for (let t = chinaMidnight(2023, 11, 1); t <= chinaMidnight(2024, 3, 29); t += DAY) {
      const wd = new Date((t + CHINA) * 1000).getUTCDay();
      if (wd !== 0 && wd !== 6) times.push(t);
    }
    const candles = daily(times);
    for (const symbol of ['600519.SH', 'AAPL.US', 'EURUSD.FX']) {
      const ask = vi.fn(async (_job: number, _s: string, tf: string) =>
        tf === 'M'
          ? aggregate(candles, (d) => d.getUTCFullYear() * 12 + d.getUTCMonth())
          : aggregate(candles, (d) => Math.floor((d.getTime() / 1000 / DAY + 3) / 7)),
      );
      const r = await runPineJob(engine, job({ code: MONTHLY_SECURITY, candles, symbol }), ask);
      expect(ask).toHaveBeenCalledTimes(2);
      const plot = (title: string) => r.plots.find((p) => p.title === title)!.data;
      const at = (title: string, y: number, m: number, d: number) => plot(title).find((p) => p.time === chinaMidnight(y, m, d))?.value;
      expect(at('月', 2024, 1, 31)).not.toBeNull();
      expect(at('周', 2024, 1, 31)).not.toBeNull();
      expect(
        plot('月')
          .slice(21)
          .every((p) => p.value !== null),
      ).toBe(true);
      expect(at('星期', 2024, 1, 29)).toBe(2); // Monday
      expect(at('星期', 2024, 2, 2)).toBe(6); // Friday
      expect(at('日', 2024, 1, 31)).toBe(31);
    }
  });

  it('hands strategy properties to the engine in the form it reads', async () => {
    const candles = sampleBars(200);
    const base = await runPineJob(engine, job({ code: MA_CROSS_STRATEGY, candles }), async () => []);
    const tuned = await runPineJob(
      engine,
      job({ code: MA_CROSS_STRATEGY, candles, inputs: { fastLen: '', __strategy_initial_capital: 50_000, __strategy_default_qty_value: 200 } }),
      async () => [],
    );
    expect(base.strategy!.initialCapital).toBe(100_000);
    expect(tuned.strategy!.initialCapital).toBe(50_000);
    expect(tuned.strategy!.defaultQtyValue).toBe(200);
    expect(tuned.strategy!.trades[0].qty).toBe(2 * base.strategy!.trades[0].qty);
    expect(tuned.plots[0].data.filter((p) => p.value !== null).length).toBe(base.plots[0].data.filter((p) => p.value !== null).length);
  });
});

// The worker's message handling with the page's side played by the test: `answer` turns a
// data request into the page's reply.
function workerLoop(answer: (m: Record<string, unknown>) => Record<string, unknown>) {
  const pending = new Map<number, PendingRequest>();
  const results: Record<string, unknown>[] = [];
  let nextReq = 1;
  let deliver: (m: unknown) => void = () => {};
  const post = (m: unknown) => {
    const msg = m as Record<string, unknown>;
    if (msg.type === 'run_result') results.push(msg);
    else if (msg.type === 'fetch_candles') queueMicrotask(() => deliver({ type: 'fetch_candles_result', reqId: msg.reqId, ...answer(msg) }));
  };
  const requestCandles = (jobId: number, symbol: string, pineTimeframe: string) =>
    new Promise<Candle[]>((resolve, reject) => {
      const reqId = nextReq++;
      pending.set(reqId, { resolve, reject });
      post({ type: 'fetch_candles', reqId, jobId, symbol, pineTimeframe });
    });
  deliver = (m) => handleWorkerMessage(engine, m, pending, requestCandles, post);
  const result = (jobId: number, withinMs: number) =>
    vi.waitFor(
      () => {
        const r = results.find((x) => x.jobId === jobId);
        if (!r) throw new Error(`no run_result for job ${jobId}`);
        return r;
      },
      { timeout: withinMs, interval: 5 },
    );
  return { send: deliver, result };
}

const weekdays = (from: [number, number, number], to: [number, number, number]) => {
  const times: number[] = [];
  for (let t = chinaMidnight(...from); t <= chinaMidnight(...to); t += DAY) {
    const wd = new Date((t + CHINA) * 1000).getUTCDay();
    if (wd !== 0 && wd !== 6) times.push(t);
  }
  return times;
};
const weekOf = (d: Date) => Math.floor((d.getTime() / 1000 / DAY + 3) / 7);
const monthOf = (d: Date) => d.getUTCFullYear() * 12 + d.getUTCMonth();

describe('the worker loop', () => {
  it('fails a run at once with the text of a refused data request', async () => {
    const code = '//@version=5\nindicator("x")\nplot(request.security("AAPL", "D", close))\n';
    const loop = workerLoop((m) => ({ error: `不支持的标的代码：${String(m.symbol)}` }));
    loop.send({ type: 'run', jobId: 5, code, candles: sampleBars(50), symbol: '600519.SH', timeframe: '1d', inputs: {} });
    const r = await loop.result(5, 1000);
    expect(r.error).toBe('不支持的标的代码：AAPL');
  });

  it('answers every run, whatever its fields hold', async () => {
    const loop = workerLoop(() => ({ candles: [] }));
    const candles = sampleBars(30);
    const forged: Record<string, unknown>[] = [
      { timeframe: '__proto__' },
      { timeframe: 'constructor' },
      { timeframe: 'hasOwnProperty', symbol: '__proto__' },
      { symbol: 'x.__proto__', inputs: JSON.parse('{"__proto__": {"x": 1}}') },
      { code: { toString: 1 }, candles: 'bars' },
      { candles: [null, 1, 'x'] },
    ];
    forged.forEach((f, i) =>
      loop.send({
        type: 'run',
        jobId: 100 + i,
        code: '//@version=5\nindicator("x")\nplot(close)\n',
        candles,
        symbol: '600519.SH',
        timeframe: '1d',
        inputs: {},
        ...f,
      }),
    );
    for (let i = 0; i < forged.length; i++) {
      const r = await loop.result(100 + i, 5000);
      expect(typeof r.error === 'string' || !!r.result).toBe(true);
    }
    expect((await loop.result(100, 10)).result).toBeTruthy();
  });

  it('completes a week on its Friday and a month on its last trading day', async () => {
    // Three weeks of daily bars from Monday 12 August 2024 to Friday 30 August; August
    // ends on a Saturday. The page answers the weekly and monthly bars dated on their last day.
    const candles = daily(weekdays([2024, 8, 12], [2024, 9, 6]));
    const loop = workerLoop((m) => ({ candles: aggregate(candles, m.pineTimeframe === 'W' ? weekOf : monthOf) }));
    loop.send({ type: 'run', jobId: 9, code: MONTHLY_SECURITY, candles, symbol: '600519.SH', timeframe: '1d', inputs: {} });
    const r = (await loop.result(9, 5000)).result as Awaited<ReturnType<typeof runPineJob>>;
    const plot = (title: string) => r.plots.find((p) => p.title === title)!.data;
    const closeOn = (y: number, m: number, d: number) => candles.find((c) => c.time === chinaMidnight(y, m, d))!.close;
    const at = (title: string, y: number, m: number, d: number) => plot(title).find((p) => p.time === chinaMidnight(y, m, d))?.value;
    for (const friday of [16, 23, 30]) expect(at('周', 2024, 8, friday)).toBe(closeOn(2024, 8, friday));
    // The next Monday still shows the finished week, the Thursday before it the week before.
    expect(at('周', 2024, 8, 26)).toBe(closeOn(2024, 8, 23));
    expect(at('周', 2024, 8, 22)).toBe(closeOn(2024, 8, 16));
    expect(at('月', 2024, 8, 30)).toBe(closeOn(2024, 8, 30));
    expect(at('月', 2024, 9, 2)).toBe(closeOn(2024, 8, 30));
  });
});

describe('time input defaults', () => {
  it('reads timestamp(...) defaults as the engine does at run time, in the market time zone', async () => {
    const code = [
      '//@version=5',
      'indicator("x")',
      't1 = input.time(timestamp("2024-01-02 09:30"), "Start")',
      't2 = input.time(timestamp(2024, 1, 2, 9, 30), "S2")',
      't3 = input.time(timestamp("GMT+0", 2024, 1, 2, 9, 30), "S3")',
      't4 = input.time(defval=timestamp("02 Jan 2024 09:30 +0000"), title="S4")',
      't5 = input.time(1704159000000, "S5")',
      'plot(t1, "a")',
      'plot(t2, "b")',
      'plot(t3, "c")',
      'plot(t4, "d")',
      'plot(t5, "e")',
      '',
    ].join('\n');
    const cases: [string, number][] = [
      ['600519.SH', Date.UTC(2024, 0, 2, 1, 30)],
      ['AAPL.US', Date.UTC(2024, 0, 2, 14, 30)],
      ['BTCUSDT', Date.UTC(2024, 0, 2, 9, 30)],
    ];
    for (const [symbol, local] of cases) {
      const r = await runPineJob(engine, job({ code, candles: sampleBars(5), symbol }), async () => []);
      const utc = Date.UTC(2024, 0, 2, 9, 30);
      expect(r.inputMetas.map((m) => m.defval)).toEqual([local, local, utc, utc, 1704159000000]);
      expect(r.plots.map((p) => p.data[0].value)).toEqual([local, local, utc, utc, 1704159000000]);
    }
  });
});
