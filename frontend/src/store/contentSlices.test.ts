import { describe, expect, it } from 'vitest';
import { candlesAnswer, FakeHost, storeWith } from '../testing/fakeHost';
import type { AlertRecord, QuoteSnapshot, TriggeredAlert } from '../types';

const toast = (i: number): TriggeredAlert => ({
  id: `toast_a${i}_1`,
  alert_id: `a${i}`,
  symbol: '600519.SH',
  name: `警报${i}`,
  message: `价格突破 ${i}`,
  timestamp: i,
});

describe('alerts', () => {
  it('seven alerts firing at once leave the first six as toasts and chime once', () => {
    let chimes = 0;
    const store = storeWith(new FakeHost(), { chime: () => chimes++ });
    store.getState().applyAlertsTriggeredEvent({ triggered: [toast(0)], alerts: [] });
    store.getState().applyAlertsTriggeredEvent({ triggered: [1, 2, 3, 4, 5, 6, 7].map(toast), alerts: [] });
    expect(store.getState().alertToasts.map((t) => t.alert_id)).toEqual(['a1', 'a2', 'a3', 'a4', 'a5', 'a6']);
    store.getState().applyAlertsTriggeredEvent({ triggered: [], alerts: [] });
    store.getState().applyAlertsTriggeredEvent({ triggered: [null, { id: 'x' }] as unknown as TriggeredAlert[], alerts: [] });
    expect(chimes).toBe(2);
    expect(store.getState().alertToasts).toHaveLength(6);
    store.getState().dismissAlertToast('toast_a3_1');
    expect(store.getState().alertToasts).toHaveLength(5);
  });

  it('re-enabling a fired alert clears its time; disabling keeps it', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    const fired: AlertRecord = {
      id: 'alt_1',
      symbol: 'X',
      name: 'n',
      condition: 'price_above',
      threshold: 1,
      note: '',
      enabled: false,
      triggered_at: 5,
      created_at: 1,
    };
    store.setState({ alerts: [fired] });
    store.getState().toggleAlertEnabled('alt_1');
    expect(store.getState().alerts[0]).toMatchObject({ enabled: true, triggered_at: null });
    store.setState({ alerts: [{ ...fired, enabled: true }] });
    store.getState().toggleAlertEnabled('alt_1');
    expect(store.getState().alerts[0]).toMatchObject({ enabled: false, triggered_at: 5 });
    expect(host.callsOf('upsert_alert').map((a) => (a.alert as AlertRecord).enabled)).toEqual([true, false]);
  });

  it('a note that fails to load is emptied', async () => {
    const host = new FakeHost({
      get_symbol_note: () => {
        throw 'db';
      },
    });
    const store = storeWith(host);
    store.setState({ symbolNote: '旧', symbolNoteUpdatedAt: 3 });
    await store.getState().loadSymbolNote();
    expect([store.getState().symbolNote, store.getState().symbolNoteUpdatedAt]).toEqual(['', null]);
  });
});

describe('indicators', () => {
  it('adding a kind already on the chart shows the existing instance; unknown kinds are ignored', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host, { now: () => 42 });
    await store.getState().refreshCandles();
    const s = store.getState();
    s.addBuiltInIndicator('BOLL');
    s.toggleIndicator('ind_BOLL_42');
    s.addBuiltInIndicator('BOLL');
    s.addBuiltInIndicator('NOPE');
    expect(store.getState().indicators).toEqual([
      { id: 'ind_BOLL_42', kind: 'BOLL', name: '布林带 BOLL', pane: 'main', visible: true, params: { period: 20, mult: 2 } },
    ]);
  });

  it('sends the visible back-end kinds with the colours of the scheme and the replay cut', async () => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host, { now: () => 7 });
    await store.getState().refreshCandles();
    const s = store.getState();
    s.addBuiltInIndicator('VRVP');
    s.addBuiltInIndicator('RSI');
    s.setColorScheme('cn');
    s.enterReplayAtIndex(6);
    const last = host.callsOf('compute_indicators').at(-1)!;
    expect(last).toMatchObject({
      requests: [{ id: 'ind_RSI_7', kind: 'RSI', pane: 'sub', params: { period: 14 } }],
      upColor: '#f23645',
      downColor: '#089981',
      cutoffIndex: 6,
    });
  });

  it('removing every indicator also unmounts the Pine overlays but keeps the saved scripts', () => {
    const store = storeWith(new FakeHost());
    const s = store.getState();
    s.savePineScript({ name: '  ', source: 'plot(close)' });
    s.mountPineScript('a', 'plot(close)');
    s.addBuiltInIndicator('MA');
    s.removeAllIndicators();
    const after = store.getState();
    expect([after.indicators, after.mountedScripts]).toEqual([[], []]);
    expect(after.pineScripts.map((p) => p.name)).toEqual(['未命名指标']);
  });
});

describe('instrument loads that change nothing', () => {
  const drawing = {
    id: 'd',
    symbol: '300750.SZ',
    layout_id: 'default',
    tool_type: 'trend_line',
    points: [],
    style: {},
    locked: false,
    visible: true,
    created_at: 1,
    updated_at: 1,
  };
  // [case, host answers, load, store writes]
  it.each([
    ['no drawings over none', {}, 'loadDrawings', 0],
    ['drawings over none', { get_drawings: () => [drawing] }, 'loadDrawings', 1],
    ['no note over none', {}, 'loadSymbolNote', 0],
    ['a failed note over none', { get_symbol_note: () => Promise.reject('失败') }, 'loadSymbolNote', 0],
    ['a note over none', { get_symbol_note: () => ({ symbol: '300750.SZ', content: '笔记', updated_at: 5 }) }, 'loadSymbolNote', 1],
  ] as const)('%s', async (_n, handlers, load, writes) => {
    const store = storeWith(new FakeHost(handlers));
    let seen = 0;
    const stop = store.subscribe(() => seen++);
    await store.getState()[load]();
    stop();
    expect(seen).toBe(writes);
  });
});

describe('quotes', () => {
  const quote = (thscode: string, last: number, extra: Partial<QuoteSnapshot> = {}): QuoteSnapshot => ({
    thscode,
    ticker: thscode.slice(0, 6),
    last_price: last,
    price_change: 0,
    price_change_ratio_pct: 0,
    open_price: last,
    high_price: last,
    low_price: last,
    prev_price: last,
    volume: 100,
    turnover: 1000,
    timestamp: 5,
    ...extra,
  });

  it('a poll of the same quotes writes nothing; a new quote replaces only its own', () => {
    const store = storeWith(new FakeHost());
    store.getState().applySnapshotsEvent([quote('600519.SH', 10), quote('300750.SZ', 20)]);
    const first = store.getState().snapshots;
    let seen = 0;
    const stop = store.subscribe(() => seen++);
    store.getState().applySnapshotsEvent([quote('600519.SH', 10), quote('300750.SZ', 20)]);
    expect([seen, store.getState().snapshots === first]).toEqual([0, true]);

    // [quotes, last prices after, held objects kept]
    const steps: [QuoteSnapshot[], Record<string, number>, string[]][] = [
      [[quote('300750.SZ', 21)], { '600519.SH': 10, '300750.SZ': 21 }, ['600519.SH']],
      [[quote('600519.SH', 10, { demo: true })], { '600519.SH': 10, '300750.SZ': 21 }, ['300750.SZ']],
      [[quote('000001.SZ', 1), quote('000001.SZ', 2)], { '600519.SH': 10, '300750.SZ': 21, '000001.SZ': 2 }, ['600519.SH', '300750.SZ']],
    ];
    for (const [quotes, prices, kept] of steps) {
      const before = store.getState().snapshots;
      store.getState().applySnapshotsEvent(quotes);
      const after = store.getState().snapshots;
      expect(Object.fromEntries(Object.entries(after).map(([k, q]) => [k, q.last_price]))).toEqual(prices);
      for (const code of kept) expect(after[code]).toBe(before[code]);
    }
    stop();
    expect(seen).toBe(steps.length);
  });
});
