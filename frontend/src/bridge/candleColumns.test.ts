import { describe, expect, it } from 'vitest';
import type { CandlesResponse } from '../types';
import { createBridge } from './commands';
import fixture from './fixtures/candleAnswers.json';

// The page's bridge over an answer given as is.
const bridgeAnswering = (answer: unknown) => createBridge(() => Promise.resolve(structuredClone(answer)), true);
const ctx = { thscode: '600519.SH', timeframe: '1d', adjust: 'forward' };

describe('the candle answer in columns', () => {
  it('reads back as the JSON answer, and the JSON answer is taken as it is', async () => {
    const plain = fixture.json as CandlesResponse;
    expect(plain.candles).toHaveLength(4);
    expect(fixture.columns.columns).not.toHaveProperty('date_ms');
    expect(await bridgeAnswering(fixture.columns).getCandles(ctx)).toEqual(plain);
    expect(await bridgeAnswering(plain).getCandles(ctx)).toEqual(plain);
  });

  it('keeps a value that was not finite as null, and an empty list as empty', async () => {
    const head = { thscode: 'X', timeframe: '1d', adjust: 'none', source: 'demo', live_merged: false, note: null };
    const one = { time: [-28800], date_ms: [0], open: [0.30000000000000004], high: [1e21], low: [null], close: [2.675], volume: [null], turnover: [5e-324] };
    expect((await bridgeAnswering({ ...head, columns: one }).getCandles(ctx)).candles).toEqual([
      { time: -28800, date_ms: 0, open: 0.30000000000000004, high: 1e21, low: null, close: 2.675, volume: null, turnover: 5e-324 },
    ]);
    const none = Object.fromEntries(Object.keys(one).map((k) => [k, []]));
    expect(await bridgeAnswering({ ...head, columns: none }).getCandles(ctx)).toEqual({ ...head, candles: [] });
  });

  it.each([
    ['a column missing', { time: [1], date_ms: [1000], open: [1], high: [1], low: [1], close: [1], volume: [1] }],
    ['columns of unequal lengths', { time: [1, 2], date_ms: [1000], open: [1], high: [1], low: [1], close: [1], volume: [1], turnover: [1] }],
    ['dates of another length', { time: [1, 2], date_ms: [1000], open: [1, 1], high: [1, 1], low: [1, 1], close: [1, 1], volume: [1, 1], turnover: [1, 1] }],
    ['no list of times', { time: 1 }],
  ])('refuses %s', async (_n, columns) => {
    await expect(bridgeAnswering({ thscode: 'X', columns }).getCandles(ctx)).rejects.toBe('后端返回了无法识别的应答');
  });
});
