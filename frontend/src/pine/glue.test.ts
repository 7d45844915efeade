// @vitest-environment node
import * as pinets from 'pinets';
import { describe, expect, it, vi } from 'vitest';
import type { Candle } from '../types';
import { toEngineBars } from './engineBars';
import { MA_CROSS_STRATEGY, MONTHLY_SECURITY } from './fixtures/pineSources';
import { sampleBars } from './fixtures/sampleBars';
import { checkPineSource } from './sourceCheck';
import { symbolInfoFor } from './symbolInfo';
import { mapPineToTimeframe, mapTimeframeToPine, normalizePineTimeframe } from './timeframes';
import { installEngineFixes } from './worker/engineFixes';
import { createDataProvider, runPineJob, splitOverrides, type Engine, type RunMessage } from './worker/jobRunner';

installEngineFixes(pinets.Context as never);
const engine = pinets as unknown as Engine;
const DAY = 86_400;
const CHINA = 8 * 3600;
const chinaMidnight = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d) / 1000 - CHINA;
const daily = (times: number[]): Candle[] =>
  times.map((time, i) => ({ time, date_ms: time * 1000, open: 10 + i, high: 11 + i, low: 9 + i, close: 10.5 + i, volume: 100, turnover: 1000 }));
const job = (over: Partial<RunMessage>): RunMessage => ({ type: 'run', jobId: 1, code: '', candles: [], symbol: '600519.SH', timeframe: '1d', inputs: {}, ...over });

// Daily bars grouped into weeks or months, dated on each period's last bar (as the back end aggregates).
function aggregate(candles: Candle[], key: (d: Date) => number): Candle[] {
  const out: Candle[] = [];
  let last: number | null = null;
  for (const c of candles) {
    const k = key(new Date((c.time + CHINA) * 1000));
    if (k !== last) out.push({ ...c });
    else Object.assign(out[out.length - 1], { time: c.time, date_ms: c.date_ms, close: c.close, high: Math.max(out[out.length - 1].high, c.high), low: Math.min(out[out.length - 1].low, c.low) });
    last = k;
  }
  return out;
}

describe('timeframes', () => {
  it('maps page ids, Pine strings and free text', () => {
    expect(['1m', '2h', '1d', '1w', '1M', '12M', 'bogus'].map(mapTimeframeToPine)).toEqual(['1', '120', 'D', 'W', 'M', '12M', 'D']);
    expect(['', ' ', '1d', 'w', '1m', '1M', 'm', '15m', '4h', '060', '3M', '12m', 'x'].map(normalizePineTimeframe)).toEqual([
      '', '', 'D', 'W', '1', 'M', 'M', '15', '240', '60', '3M', '12', 'X',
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
    expect([iso(d.openTime), iso(d.closeTime)]).toEqual(['2024-01-31T01:30:00.000Z', '2024-01-31T15:59:59.999Z']);
    const [m] = toEngineBars(jan31, 'M', '600519.SH');
    expect([iso(m.openTime), iso(m.closeTime)]).toEqual(['2024-01-01T01:30:00.000Z', '2024-01-31T15:59:59.999Z']);
    const [w] = toEngineBars(jan31, 'W', 'AAPL.US'); // a Wednesday
    expect([iso(w.openTime), iso(w.closeTime)]).toEqual(['2024-01-29T14:30:00.000Z', '2024-02-05T04:59:59.999Z']);
    const [q] = toEngineBars(daily([chinaMidnight(2024, 8, 15)]), '3M', 'BTCUSDT.CRYPTO');
    expect([iso(q.openTime), iso(q.closeTime)]).toEqual(['2024-07-01T00:00:00.000Z', '2024-09-30T23:59:59.999Z']);
  });

  it('gives each market its own session and time zone', () => {
    expect(symbolInfoFor('600519.SH')).toMatchObject({ ticker: '600519', prefix: 'SH', type: 'stock', currency: 'CNY', timezone: 'Asia/Shanghai', session: '0930-1500' });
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
    const metas = [{ varId: 'len', type: 'int', title: 'Len' }, { type: 'string', title: 'Mode' }, { varId: 'note', type: 'string', title: 'Note' }];
    const { overrides, props } = splitOverrides(
      { len: '', in_1: 'x', note: '', ghost: '', __strategy_initial_capital: '5000', __strategy_pyramiding: 2.7, __strategy_default_qty_type: 'percent_of_equity', __strategy_commission_type: 'bogus', __strategy_slippage: -1 },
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
      expect(plot('月').slice(21).every((p) => p.value !== null)).toBe(true);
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
