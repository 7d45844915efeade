import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_TICKER } from '../constants';
import { bars, candlesAnswer, defer, FakeHost, flush, storeWith, type Deferred } from '../testing/fakeHost';
import type { AppStore } from './appStore';
import type { AppStoreApi } from './appStore';

const ticker = (thscode: string) => ({ thscode, ticker: thscode.split('.')[0], name: thscode, exchange: 'X', asset_type: 'a-share', currency: 'CNY' });

// A store showing the default instrument whose next candle answers wait for the test.
async function shownStore() {
  const answers: Deferred[] = [];
  const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(5)) });
  const store = storeWith(host);
  await store.getState().refreshCandles();
  host.on('get_candles', () => {
    const d = defer();
    answers.push(d);
    return d.promise;
  });
  const heard: [AppStore, AppStore][] = [];
  store.subscribe((next, prev) => heard.push([next, prev]));
  return { store, answers, heard };
}

const key = (s: AppStore) => `${s.activeSymbol.thscode}|${s.timeframe}|${s.adjust}`;
const SHOWN = DEFAULT_TICKER.thscode;

afterEach(() => vi.useRealTimers());

describe('a switch tells the page once its bars are in', () => {
  it.each<[string, (s: AppStoreApi) => unknown, string]>([
    ['an instrument', (s) => s.getState().setSymbol(ticker('600519.SH')), '600519.SH|1d|forward'],
    ['a timeframe', (s) => s.getState().setTimeframe('1w'), `${SHOWN}|1w|forward`],
    ['an adjustment', (s) => s.getState().setAdjust('none'), `${SHOWN}|1d|none`],
  ])('switching %s', async (_n, act, to) => {
    const { store, answers, heard } = await shownStore();
    void act(store);
    await flush();
    // The state is the new one at once; the subscribers hear nothing yet.
    expect([key(store.getState()), store.getState().loading]).toEqual([to, true]);
    expect(heard).toHaveLength(0);
    answers[0].resolve(candlesAnswer({ ...store.getState().activeSymbol, timeframe: store.getState().timeframe, adjust: store.getState().adjust }, bars(7)));
    await flush();
    expect(heard).toHaveLength(1);
    const [next, prev] = heard[0];
    expect([key(prev), prev.candles.length, prev.loading]).toEqual([`${SHOWN}|1d|forward`, 5, false]);
    expect([key(next), next.candlesContextKey, next.candles.length, next.loading]).toEqual([to, to, 7, false]);
  });

  it('tells a failed candle answer at once', async () => {
    const { store, answers, heard } = await shownStore();
    void store.getState().setSymbol(ticker('600519.SH'));
    await flush();
    answers[0].reject('行情服务不可用');
    await flush();
    expect(heard).toHaveLength(1);
    expect([key(heard[0][0]), heard[0][0].error, heard[0][0].loading]).toEqual(['600519.SH|1d|forward', '行情服务不可用', false]);
  });

  it('tells the switch within 50 ms when its bars are slow', async () => {
    const { store, heard } = await shownStore();
    vi.useFakeTimers();
    void store.getState().setSymbol(ticker('600519.SH'));
    await vi.advanceTimersByTimeAsync(49);
    expect(heard).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(heard).toHaveLength(1);
    expect([heard[0][0].activeSymbol.thscode, heard[0][0].loading, heard[0][1].activeSymbol.thscode]).toEqual(['600519.SH', true, SHOWN]);
  });

  it('holds a quick second switch until its own bars, and the first answer ends nothing', async () => {
    const { store, answers, heard } = await shownStore();
    void store.getState().setSymbol(ticker('600519.SH'));
    void store.getState().setSymbol(ticker('000001.SZ'));
    await flush();
    answers[0].resolve(candlesAnswer({ thscode: '600519.SH', timeframe: '1d', adjust: 'forward' }, bars(6)));
    await flush();
    expect(heard).toHaveLength(0);
    answers[1].resolve(candlesAnswer({ thscode: '000001.SZ', timeframe: '1d', adjust: 'forward' }, bars(8)));
    await flush();
    expect(heard).toHaveLength(1);
    expect([key(heard[0][0]), heard[0][0].candles.length, key(heard[0][1])]).toEqual(['000001.SZ|1d|forward', 8, `${SHOWN}|1d|forward`]);
    // Afterwards every write is told at once.
    store.getState().setHoveredBar(null);
    store.getState().toggleGridLines();
    expect(heard).toHaveLength(3);
  });
});
