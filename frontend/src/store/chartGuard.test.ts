import { describe, expect, it } from 'vitest';
import { emptyPineOutputs, type PineBatchOutcome, type PineRunResult, type PineRunner } from '../pine/pineTypes';
import { barFingerprint } from '../bridge/indicatorColumns';
import { bars, candlesAnswer, defer, FakeHost, flush, storeWith, type Deferred } from '../testing/fakeHost';
import type { AppStore } from './appStore';

const ticker = (thscode: string) => ({ thscode, ticker: thscode.split('.')[0], name: thscode, exchange: 'X', asset_type: 'a-share', currency: 'CNY' });

function pineResult(title: string): PineRunResult {
  return {
    title,
    shortTitle: '',
    overlay: true,
    ...emptyPineOutputs(),
    plots: [{ title, color: '#2962ff', pane: 'main', style: 'line', lineWidth: 1, lineStyle: 'solid', data: [] }],
  };
}

describe('candles', () => {
  // The indicator answer in columns for `n` bars whose fingerprint is `check` (with their
  // times unless the call leaves them out).
  const columnsAnswer = (id: string, n: number, check: number, label: string, withTimes: boolean) => ({
    bars: n,
    check,
    ...(withTimes ? { times: bars(n).map((b) => b.time) } : {}),
    results: [{ id, kind: 'MA', pane: 'main', series: [{ label, color: '#fff', style: 'line', line_width: 1, from: n - 1, values: [1.5] }] }],
  });

  it.each([
    ['answered beside the candles from the same bars', (n: number) => barFingerprint(bars(n)), ['beside'], 'beside'],
    ['answered beside the candles from other bars, so asked again', (n: number) => barFingerprint(bars(n)) + 1, ['beside', 'after'], 'after'],
  ])('a switch stores the bars with their indicators and events in one change: %s', async (_name, check, asked, label) => {
    const sent: string[] = [];
    const host = new FakeHost({
      get_candles: (a) => candlesAnswer(a, bars(12)),
      compute_indicators: (a) => {
        const when = a.cachedOnly ? 'beside' : 'after';
        sent.push(when);
        return columnsAnswer(String((a.requests as { id: string }[])[0].id), 12, check(12), when, a.barTimes !== false);
      },
      get_chart_events: () => [],
    });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    store.getState().addBuiltInIndicator('MA');
    await flush();
    sent.length = 0;
    const changes: string[][] = [];
    store.subscribe((next, prev) => {
      const keys = (['candles', 'computedIndicators', 'events'] as const).filter((k) => next[k] !== prev[k]);
      if (keys.length > 0) changes.push(keys);
    });
    await store.getState().setSymbol(ticker('600519.SH'));
    await flush();
    expect(sent).toEqual(asked);
    // The empty event list that follows does not replace the empty one.
    expect(changes).toEqual([['candles', 'computedIndicators', 'events']]);
    const s = store.getState();
    const id = s.indicators[0].id;
    expect(s.computedIndicatorsContext).toBe('600519.SH|1d|forward');
    expect(s.computedIndicators[id].series[0]).toMatchObject({ label, data: [{ time: bars(12)[11].time, value: 1.5 }] });
  });

  it('a switch asks for the quotes once the bars and their indicators are in', async () => {
    const candles = defer();
    const indicators = defer();
    const host = new FakeHost({
      get_candles: (a) => (a.thscode === '600519.SH' ? candles.promise : candlesAnswer(a, bars(12))),
      compute_indicators: (a) => (a.thscode === '600519.SH' ? indicators.promise : null),
    });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    store.getState().addBuiltInIndicator('MA');
    await flush();
    host.calls = [];
    const done = store.getState().setSymbol(ticker('600519.SH'));
    await flush();
    expect(host.names()).toContain('get_candles');
    expect(host.names()).toContain('compute_indicators');
    candles.resolve(candlesAnswer({ thscode: '600519.SH', timeframe: '1d', adjust: 'forward' }, bars(12)));
    await flush();
    expect(host.names()).not.toContain('poll_snapshots_now');
    indicators.resolve(null);
    await done;
    expect(host.names().filter((n) => n === 'poll_snapshots_now')).toHaveLength(1);
    expect(store.getState().candlesContextKey).toBe('600519.SH|1d|forward');
  });

  it('rapid symbol switches with delayed answers show only the last symbol', async () => {
    const pending = new Map<string, Deferred>();
    const host = new FakeHost({
      get_candles: (a) => {
        const d = defer();
        pending.set(String(a.thscode), d);
        return d.promise;
      },
      get_chart_events: (a) => [{ time: 1, kind: 'D', title: String(a.thscode), detail: '' }],
    });
    const store = storeWith(host);
    for (const code of ['600000.SH', '600519.SH', '000001.SZ']) void store.getState().setSymbol(ticker(code));
    // Answers arrive newest first, then the older ones.
    for (const code of ['000001.SZ', '600000.SH', '600519.SH']) {
      pending.get(code)!.resolve(candlesAnswer({ thscode: code, timeframe: '1d', adjust: 'forward' }, bars(3, 1, 86400, code.length)));
      await flush();
    }
    const s = store.getState();
    expect(s.candlesContextKey).toBe('000001.SZ|1d|forward');
    expect(s.loading).toBe(false);
    expect(s.events.map((e) => e.title)).toEqual(['000001.SZ']);
  });

  it('a failure for an older context leaves the newer request alone', async () => {
    const first = defer();
    const host = new FakeHost({ get_candles: (a) => (a.timeframe === '1d' ? first.promise : candlesAnswer(a)) });
    const store = storeWith(host);
    const old = store.getState().refreshCandles();
    await store.getState().setTimeframe('1w');
    first.reject('超时');
    await old;
    expect(store.getState()).toMatchObject({ error: null, loading: false, candlesContextKey: '300750.SZ|1w|forward' });
  });
});

describe('answers that land after the chart context changed are dropped', () => {
  // Each change of the chart context, applied while the answers are held back.
  const CHANGES: [string, (s: AppStore) => unknown][] = [
    ['symbol', (s) => s.setSymbol(ticker('600519.SH'))],
    ['timeframe', (s) => s.setTimeframe('1w')],
    ['adjustment', (s) => s.setAdjust('none')],
    ['replay cut', (s) => s.setReplayCutoffIndex(5)],
  ];

  it.each(CHANGES)('after a %s change', async (_name, change) => {
    const held: Deferred[] = [];
    const hold = () => {
      const d = defer();
      held.push(d);
      return d.promise;
    };
    const pineHeld: Deferred<PineRunResult>[] = [];
    const runner: PineRunner = {
      runPineScript: () => {
        const d = defer<PineRunResult>();
        pineHeld.push(d);
        return d.promise;
      },
      runPineScripts: () => new Promise(() => {}),
    };
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(20)) });
    const store = storeWith(host, { pineRunner: runner });
    await store.getState().refreshCandles();
    store.setState({ replay: { ...store.getState().replay, active: true, cutoffIndex: 10 } });

    host
      .on('compute_indicators', hold)
      .on('compute_drawing_analytics', hold)
      .on('transform_candles', hold)
      .on('get_candles', () => new Promise(() => {}));
    const s = store.getState();
    s.addBuiltInIndicator('MA');
    s.setChartStyle('heikin_ashi');
    s.addDrawing('anchored_vwap', [{ time: bars(20)[3].time, price: 1 }]);
    const overlayId = s.mountPineScript('脚本', 'plot(close)');
    expect(held).toHaveLength(3);
    expect(pineHeld).toHaveLength(1);

    void change(store.getState());
    await flush();
    const answers = [
      [{ id: store.getState().indicators[0]?.id, kind: 'MA', pane: 'main', series: [] }],
      bars(2),
      [{ id: s.drawings[0]?.id, kind: 'anchored_vwap', avwap: [] }],
    ];
    held.slice(0, 3).forEach((d, i) => d.resolve(answers[i]));
    pineHeld[0].resolve(pineResult('late'));
    await flush();

    const after = store.getState();
    expect(after.computedIndicators).toEqual({});
    expect(after.drawingAnalytics).toEqual({});
    expect(after.transformedCandles).toBeNull();
    expect(after.mountedScripts.find((o) => o.id === overlayId)?.revision ?? 0).toBe(0);
  });

  it('keeps the newest of two indicator answers even when the older one arrives last', async () => {
    const held: Deferred[] = [];
    const host = new FakeHost({
      get_candles: (a) => candlesAnswer(a),
      compute_indicators: () => {
        const d = defer();
        held.push(d);
        return d.promise;
      },
    });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    store.getState().addBuiltInIndicator('MA');
    const id = store.getState().indicators[0].id;
    store.getState().updateIndicatorParams(id, { p1: 7 });
    const result = (label: string) => [{ id, kind: 'MA', pane: 'main', series: [{ label, color: '#fff', style: 'line', line_width: 1, data: [] }] }];
    held[1].resolve(result('new'));
    await flush();
    held[0].resolve(result('old'));
    await flush();
    expect(store.getState().computedIndicators[id].series[0].label).toBe('new');
  });
});

describe('single and batch Pine runs of one overlay', () => {
  it.each([
    ['a batch started before a single run', ['batch', 'single'], 'single'],
    ['a single run started before a batch', ['single', 'batch'], 'batch'],
  ])('%s cannot replace the newer output', async (_n, order, newest) => {
    const singles: Deferred<PineRunResult>[] = [];
    const batches: Deferred<PineBatchOutcome[]>[] = [];
    const runner: PineRunner = {
      runPineScript: () => {
        const d = defer<PineRunResult>();
        singles.push(d);
        return d.promise;
      },
      runPineScripts: () => {
        const d = defer<PineBatchOutcome[]>();
        batches.push(d);
        return d.promise;
      },
    };
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a) });
    const store = storeWith(host, { pineRunner: runner });
    await store.getState().refreshCandles();
    const id = store.getState().mountPineScript('脚本', 'plot(close)');
    singles[0].resolve(pineResult('first'));
    await flush();

    const start = { single: () => store.getState().updatePineScriptInputs(id, { len: 5 }), batch: () => void store.getState().rerunMountedScripts() };
    for (const kind of order) start[kind as 'single' | 'batch']();
    expect([singles.length, batches.length]).toEqual([2, 1]);
    const land = {
      single: () => singles[1].resolve(pineResult('single')),
      batch: () => batches[0].resolve([{ id, result: pineResult('batch') }]),
    };
    // The newest run lands first, the older one after it.
    for (const kind of [...order].reverse()) {
      land[kind as 'single' | 'batch']();
      await flush();
    }
    expect(store.getState().mountedScripts[0]).toMatchObject({ name: newest, running: false });
  });
});
