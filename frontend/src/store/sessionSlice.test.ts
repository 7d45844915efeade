import { afterEach, describe, expect, it } from 'vitest';
import { DEFAULT_FAVORITE_TOOLS, DEFAULT_TICKER, defaultConfig } from '../constants';
import { bars, candlesAnswer, defer, FakeHost, flush, storeWith, type Deferred } from '../testing/fakeHost';
import type { AppStore } from './appStore';
import type { Candle, WatchlistItem } from '../types';

const item = (thscode: string): WatchlistItem => ({ thscode, ticker: thscode.split('.')[0], name: thscode, exchange: 'X', asset_type: 'a-share' });
const ticker = (thscode: string) => ({ ...item(thscode), currency: 'CNY' });

afterEach(() => document.documentElement.classList.remove('dark'));

describe('initApp', () => {
  it.each([
    ['the default symbol from the watchlist', '600519.SH', [item('000001.SZ'), item('600519.SH')], '600519.SH'],
    ['else the first watchlist item', '688981.SH', [item('000001.SZ'), item('600519.SH')], '000001.SZ'],
    ['else the default ticker', '600519.SH', [], DEFAULT_TICKER.thscode],
  ])('picks %s', async (_n, defaultSymbol, watchlist, active) => {
    const host = new FakeHost({
      get_config: () => ({ ...defaultConfig(), default_symbol: defaultSymbol, theme: 'dark', color_scheme: 'cn', favorite_tools: [] }),
      get_watchlist: () => watchlist,
      get_candles: (a) => candlesAnswer(a),
    });
    const store = storeWith(host);
    await store.getState().initApp();
    const s = store.getState();
    expect(s.activeSymbol.thscode).toBe(active);
    expect(s.activeSymbol.currency).toBe('CNY');
    expect([s.theme, s.colorScheme, s.favoriteTools]).toEqual(['dark', 'cn', [...DEFAULT_FAVORITE_TOOLS]]);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(host.callsOf('set_chart_context')).toEqual([{ thscode: active, timeframe: '1d', adjust: 'forward' }]);
    expect(host.callsOf('get_candles')).toEqual([{ thscode: active, timeframe: '1d', adjust: 'forward', forceRefresh: false, format: 'columns' }]);
    expect(s.error).toBeNull();
  });

  it('stores a start-up failure text', async () => {
    const host = new FakeHost({
      get_watchlist: () => {
        throw '数据库已损坏';
      },
    });
    const store = storeWith(host);
    await store.getState().initApp();
    expect(store.getState().error).toBe('数据库已损坏');
  });
});

describe('replay', () => {
  async function withBars(n: number) {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(n)) });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    return store;
  }

  it.each([
    [3, 0, 5],
    [20, 2, 5],
    [20, 12, 12],
    [20, 50, 19],
  ])('with %i bars entering at %i cuts at %i', async (n, at, cut) => {
    const store = await withBars(n);
    store.getState().enterReplayAtIndex(at);
    expect(store.getState().replay).toMatchObject({ active: true, playing: false, cutoffIndex: cut });
  });

  it.each([
    [20, -3, 1],
    [20, 0, 1],
    [20, 7, 7],
    [20, 99, 19],
    [1, 5, 1],
  ])('with %i bars moving the cut to %i gives %i', async (n, at, cut) => {
    const store = await withBars(n);
    store.getState().setReplayCutoffIndex(at);
    expect(store.getState().replay.cutoffIndex).toBe(cut);
  });

  it('steps to the last bar, then pauses; leaving restores the uncut results', async () => {
    const store = await withBars(8);
    const s = store.getState();
    s.enterReplayAtIndex(6);
    s.toggleReplayPlay();
    s.stepReplay();
    s.stepReplay();
    expect(store.getState().replay).toMatchObject({ cutoffIndex: 7, playing: false });
    store.getState().exitReplay();
    expect(store.getState().replay).toEqual({ selectingCutPoint: false, active: false, playing: false, speed: 2, cutoffIndex: null });
  });
});

describe('market data events', () => {
  const last = (c: Candle[]) => c[c.length - 1];

  it.each([
    ['same time replaces the last bar', 0, false, 10],
    ['a later time appends', 86_400, false, 11],
    ['an earlier time is ignored', -86_400, false, 10],
    ['a "new" bar with the last time replaces it', 0, true, 10],
    ['a "new" bar older than the last is ignored', -86_400, true, 10],
  ])('live bar: %s', async (_n, offset, isNew, count) => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(10)) });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    const before = last(store.getState().candles);
    const candle = { ...before, time: before.time + offset, close: 999 };
    store.getState().applyLiveBarEvent({ thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', candle, is_new_bar: isNew });
    const after = store.getState().candles;
    expect(after).toHaveLength(count);
    expect(after.every((c, i) => i === 0 || c.time > after[i - 1].time)).toBe(true);
    expect(store.getState().dataSourceLiveMerged).toBe(offset >= 0);
  });

  it.each([
    ['another timeframe', { timeframe: '1w' }],
    ['another symbol', { thscode: '600519.SH' }],
  ])('live bars and background refreshes for %s are ignored', async (_n, patch) => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(10)) });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    const base = { thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', ...patch };
    store.getState().applyLiveBarEvent({ ...base, candle: { ...bars(11)[10] }, is_new_bar: true });
    store.getState().applyCandlesUpdatedEvent({ ...base, source: 'tencent', live_merged: false, note: null, candles: bars(3) });
    expect(store.getState().candles).toHaveLength(10);
  });

  it('a demo answer stops older-history loading until a real answer comes', async () => {
    let source = 'demo';
    const host = new FakeHost({
      get_candles: (a) => ({ ...candlesAnswer(a), source }),
      load_more_candles: (a) => ({ ...a, candles: bars(20), added_count: 10, has_more: true }),
    });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    await store.getState().loadMoreHistory();
    expect(host.callsOf('load_more_candles')).toEqual([]);
    source = 'tencent';
    await store.getState().refreshCandles();
    await store.getState().loadMoreHistory();
    expect(host.callsOf('load_more_candles')).toEqual([{ thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', beforeMs: bars(1)[0].date_ms }]);
    expect(store.getState().candles).toHaveLength(20);
  });
});

describe('older history', () => {
  const DAY = 86_400;
  // Held history answer: the whole series from five days earlier, its own prices on shared days.
  async function withHeldHistory() {
    const held = defer();
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a), load_more_candles: () => held.promise });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    const shown = store.getState().candles;
    void store.getState().loadMoreHistory();
    const release = async () => {
      const older = bars(15, shown[0].time - 5 * DAY, DAY, 500);
      held.resolve({ thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', candles: older, added_count: 5, has_more: true });
      await flush();
    };
    return { host, store, shown, release };
  }

  it('puts the older bars in front of what arrived meanwhile', async () => {
    const { store, shown, release } = await withHeldHistory();
    const live = { ...shown[9], time: shown[9].time + DAY, close: 999 };
    store.getState().applyLiveBarEvent({ thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', candle: live, is_new_bar: true });
    await release();
    const after = store.getState();
    expect(after.candles).toHaveLength(16);
    expect(after.candles.slice(5)).toEqual([...shown, live]);
    expect(after.candles[0].time).toBe(shown[0].time - 5 * DAY);
    expect(after.loadingMoreHistory).toBe(false);
  });

  it.each<[string, (s: AppStore, host: FakeHost) => unknown]>([
    ['replay started', (s) => s.enterReplayAtIndex(5)],
    [
      'timeframe changed and its load failed',
      (s, host) => {
        host.on('get_candles', () => Promise.reject('超时'));
        return s.setTimeframe('1w');
      },
    ],
  ])('is dropped when the %s, and loading is not left blocked', async (_n, change) => {
    const { host, store, shown, release } = await withHeldHistory();
    await change(store.getState(), host);
    await flush();
    await release();
    expect(store.getState().candles).toEqual(shown);
    expect(store.getState().loadingMoreHistory).toBe(false);
  });
});

describe('symbol note', () => {
  it.each<[string, (s: AppStore) => Promise<void>]>([
    ['switching symbol', (s) => s.setSymbol(ticker('600519.SH'))],
    [
      'selecting a pane',
      (s) => {
        s.setSplitLayout('2h');
        return s.selectPane(1, ticker('600519.SH'));
      },
    ],
    ['applying a layout', (s) => s.applySavedLayout('lay_1')],
  ])('%s hides the old note at once; a late load does not overwrite what was saved since', async (_n, change) => {
    const held: Deferred[] = [];
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a), get_symbol_note: (a) => ({ symbol: a.symbol, content: '旧笔记', updated_at: 1 }) });
    const store = storeWith(host);
    await store.getState().loadSymbolNote();
    store.setState({ layouts: [{ id: 'lay_1', name: '日线', config: { activeSymbol: ticker('600519.SH') }, updated_at: 1 }] });
    host.on('get_symbol_note', () => {
      const d = defer();
      held.push(d);
      return d.promise;
    });
    const done = change(store.getState());
    expect(store.getState().symbolNote).toBe('');
    store.getState().saveCurrentSymbolNote('刚写的');
    held.forEach((d) => d.resolve({ symbol: '600519.SH', content: '库里的', updated_at: 2 }));
    await done;
    await flush();
    expect(store.getState().symbolNote).toBe('刚写的');
    expect(host.callsOf('save_symbol_note').at(-1)).toMatchObject({ note: { symbol: '600519.SH', content: '刚写的' } });
  });
});

describe('compare and watchlist', () => {
  it('removing the last compare series returns a percent scale to normal, other modes stay', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host);
    const s = store.getState();
    await s.addCompareSymbol(ticker('600519.SH'));
    await s.addCompareSymbol(ticker('000001.SZ'));
    expect(store.getState().compareSeries.map((c) => c.color)).toEqual(['#f59e0b', '#a855f7']);
    expect(store.getState().priceScaleMode).toBe('percent');
    s.removeCompareSymbol('600519.SH');
    expect(store.getState().priceScaleMode).toBe('percent');
    s.removeCompareSymbol('000001.SZ');
    expect(store.getState().priceScaleMode).toBe('normal');
    await s.addCompareSymbol(ticker('600519.SH'));
    s.setPriceScaleMode('log');
    s.removeCompareSymbol('600519.SH');
    expect(store.getState().priceScaleMode).toBe('log');
  });

  it.each<[string, (s: AppStore) => Promise<void>]>([
    ['a symbol', (s) => s.setSymbol(ticker('000001.SZ'))],
    ['a timeframe', (s) => s.setTimeframe('1w')],
    ['an adjustment', (s) => s.setAdjust('none')],
  ])('a compare series answered after %s change is dropped', async (_n, change) => {
    const held = defer();
    const host = new FakeHost({ get_candles: (a) => (a.thscode === '600519.SH' ? held.promise : candlesAnswer(a)) });
    const store = storeWith(host);
    const adding = store.getState().addCompareSymbol(ticker('600519.SH'));
    await change(store.getState());
    held.resolve(candlesAnswer({ thscode: '600519.SH', timeframe: '1d', adjust: 'forward' }));
    await adding;
    expect([store.getState().compareSeries, store.getState().priceScaleMode]).toEqual([[], 'normal']);
  });

  it('addManyToWatchlist compares codes without case; addToWatchlist exactly', async () => {
    const host = new FakeHost({ save_watchlist: (a) => a.items });
    const store = storeWith(host);
    store.setState({ watchlist: [item('BTCUSDT.CRYPTO')] });
    await expect(store.getState().addManyToWatchlist([ticker('btcusdt.crypto')])).resolves.toBe(0);
    expect(host.callsOf('save_watchlist')).toEqual([]);
    await expect(store.getState().addManyToWatchlist([ticker('600519.SH'), ticker('600519.sh'), ticker('000001.SZ')])).resolves.toBe(2);
    await store.getState().addToWatchlist(ticker('btcusdt.crypto'));
    expect(store.getState().watchlist.map((w) => w.thscode)).toEqual(['BTCUSDT.CRYPTO', '600519.SH', '000001.SZ', 'btcusdt.crypto']);
    expect(host.callsOf('save_watchlist')[0].items).toHaveLength(3);
  });
});

describe('chart context', () => {
  it.each<[string, (s: AppStore) => Promise<unknown>, { thscode: string; timeframe: string; adjust: string }]>([
    ['switching symbol', (s) => s.setSymbol(ticker('600519.SH')), { thscode: '600519.SH', timeframe: '1d', adjust: 'forward' }],
    ['changing timeframe', (s) => s.setTimeframe('1w'), { thscode: DEFAULT_TICKER.thscode, timeframe: '1w', adjust: 'forward' }],
    ['changing adjustment', (s) => s.setAdjust('none'), { thscode: DEFAULT_TICKER.thscode, timeframe: '1d', adjust: 'none' }],
    [
      'selecting a pane',
      (s) => {
        s.setSplitLayout('2h');
        return s.selectPane(1, ticker('000001.SZ'));
      },
      { thscode: '000001.SZ', timeframe: '1d', adjust: 'forward' },
    ],
  ])('%s tells the back end the new context before asking for its candles', async (_n, change, context) => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host);
    await change(store.getState());
    expect(host.callsOf('set_chart_context')).toEqual([context]);
    const names = host.calls.map((c) => c.cmd);
    expect(names.indexOf('set_chart_context')).toBeLessThan(names.indexOf('get_candles'));
  });
});

describe('layouts and panes', () => {
  it('a saved layout comes back with its instrument, indicators and Pine overlays', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    let t = 1000;
    const store = storeWith(host, { now: () => ++t });
    const s = store.getState();
    await s.setSymbol(ticker('600519.SH'));
    await s.setTimeframe('1w');
    s.addBuiltInIndicator('RSI');
    const ov = s.mountPineScript('我的脚本', 'plot(close)', 'pine_1', { len: 3 });
    s.togglePineScriptVisible(ov);
    const record = s.saveCurrentLayout('  日线  ');
    expect(record.id).toMatch(/^lay_\d+_[0-9a-z]{4}$/);
    expect(record.name).toBe('日线');
    expect(host.callsOf('upsert_layout')).toEqual([{ layout: record }]);
    expect(store.getState().saveCurrentLayout().id).toBe(record.id);
    expect(store.getState().saveCurrentLayout(undefined, true).name).toBe('布局 2');

    await store.getState().setSymbol(ticker('000001.SZ'));
    store.getState().removeAllIndicators();
    await store.getState().applySavedLayout(record.id);
    await flush();
    const after = store.getState();
    expect([after.activeSymbol.thscode, after.timeframe, after.adjust]).toEqual(['600519.SH', '1w', 'forward']);
    expect(after.indicators.map((i) => i.kind)).toEqual(['RSI']);
    expect(after.mountedScripts.map((o) => [o.scriptId, o.name, o.inputs, o.visible])).toEqual([['pine_1', '我的脚本', { len: 3 }, false]]);
    expect(after.activeLayoutName).toBe('日线');
  });

  it('a layout read back from the store (keys sorted) keeps every kind in its own parameter order', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host);
    const s = store.getState();
    s.addBuiltInIndicator('MACD');
    s.addBuiltInIndicator('BOLL');
    const record = s.saveCurrentLayout('两指标');
    // What the store writes: every object's keys in ascending order.
    const sorted = (v: unknown): unknown =>
      Array.isArray(v)
        ? v.map(sorted)
        : v && typeof v === 'object'
          ? Object.fromEntries(
              Object.keys(v)
                .sort()
                .map((k) => [k, sorted((v as Record<string, unknown>)[k])]),
            )
          : v;
    store.setState({ layouts: [sorted(record) as typeof record] });
    store.getState().removeAllIndicators();
    await store.getState().applySavedLayout(record.id);
    await flush();
    expect(store.getState().indicators.map((i) => [i.kind, Object.entries(i.params)])).toEqual([
      [
        'MACD',
        [
          ['fast', 12],
          ['slow', 26],
          ['signal', 9],
        ],
      ],
      [
        'BOLL',
        [
          ['period', 20],
          ['mult', 2],
        ],
      ],
    ]);
  });

  it('each pane keeps its instrument, timeframe and indicators', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host);
    const s = store.getState();
    s.addBuiltInIndicator('MACD');
    s.setSplitLayout('2h');
    await s.selectPane(1, ticker('600519.SH'));
    expect([store.getState().activeSymbol.thscode, store.getState().timeframe, store.getState().indicators]).toEqual(['600519.SH', '1d', []]);
    await store.getState().setTimeframe('60m');
    await store.getState().selectPane(0);
    const back = store.getState();
    expect([back.activeSymbol.thscode, back.indicators.map((i) => i.kind)]).toEqual(['300750.SZ', ['MACD']]);
    expect(back.paneStates[1]).toMatchObject({ symbol: { thscode: '600519.SH' }, timeframe: '60m' });
  });
});
