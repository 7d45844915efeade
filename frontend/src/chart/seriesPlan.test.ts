import { describe, expect, it } from 'vitest';
import fixture from '../bridge/fixtures/indicatorAnswers.json';
import { indicatorResultsOf } from '../bridge/indicatorColumns';
import type { Candle, IndicatorInstance, IndicatorResult } from '../types';
import { toChartTime } from '../kit/chinaTime';
import { buildSeriesPlan, localHeikinAshi, resultsForBars, visibleCandlesOf, type PlanInput } from './seriesPlan';
import { barsOf } from '../kit/tradingTime';

const candle = (i: number, open: number, close: number): Candle => ({
  time: 1_700_000_000 + i * 86_400,
  date_ms: 0,
  open,
  high: Math.max(open, close) + 1,
  low: Math.min(open, close) - 1,
  close,
  volume: 100 + i,
  turnover: 0,
});
const candles = [candle(0, 10, 11), candle(1, 11, 11), candle(2, 11, 9)];

const input = (over: Partial<PlanInput> = {}): PlanInput => ({
  chartStyle: 'candles',
  colorScheme: 'intl',
  priceScalePosition: 'right',
  showLastValueLabel: true,
  showPriceLine: true,
  scalePriceOnly: false,
  showVolume: true,
  replayActive: false,
  visibleCandles: candles,
  bars: barsOf(candles),
  transformedCandles: null,
  indicators: [],
  computedIndicators: {},
  compareSeries: [],
  barColors: new Map(),
  precision: 2,
  ...over,
});

const instance = (id: string, pane: 'main' | 'sub', visible = true): IndicatorInstance => ({ id, kind: id.toUpperCase(), name: id, pane, visible, params: {} });
const result = (id: string, series: Partial<IndicatorResult['series'][number]>[]): IndicatorResult => ({
  id,
  kind: id,
  pane: 'main',
  series: series.map((s) => ({ label: 'l', color: '#123456', style: 'line', line_width: 1, data: [], ...s })) as IndicatorResult['series'],
});
const points = (...values: (number | null)[]) => values.map((value, i) => ({ time: candles[i].time, value }));

describe('main series', () => {
  it('uses the back end Heikin-Ashi bars only when they match the bars in number', () => {
    const ha = candles.map((c) => ({ ...c, open: 1, close: 2 }));
    const same = buildSeriesPlan(input({ chartStyle: 'heikin_ashi', transformedCandles: ha })).main;
    expect(same.data.map((d) => d.open)).toEqual([1, 1, 1]);
    const short = buildSeriesPlan(input({ chartStyle: 'heikin_ashi', transformedCandles: ha.slice(1) })).main;
    expect(short.data.map((d) => d.close)).toEqual(localHeikinAshi(barsOf(candles)).map((b) => b.close));
  });

  it('computes Heikin-Ashi from the raw bars', () => {
    const [a, b] = localHeikinAshi(barsOf([candle(0, 10, 12), candle(1, 12, 14)]));
    expect([a.open, a.close, a.high, a.low]).toEqual([11, (10 + 13 + 9 + 12) / 4, 13, 9]);
    expect(b.open).toBe((a.open + a.close) / 2);
  });

  it.each([
    ['candles', 'Candlestick'],
    ['hollow', 'Candlestick'],
    ['bars', 'Bar'],
    ['baseline', 'Baseline'],
    ['line', 'Line'],
    ['area', 'Area'],
    ['renko', 'Area'],
  ])('style %s draws a %s series in China chart time', (style, kind) => {
    const main = buildSeriesPlan(input({ chartStyle: style, priceScalePosition: 'left', precision: 5 })).main;
    expect(main.kind).toBe(kind);
    expect(main.options).toMatchObject({ priceScaleId: 'left', priceFormat: { precision: 5 } });
    expect(main.data[0].time).toBe(toChartTime(candles[0].time));
  });

  it('draws hollow up bodies, the baseline at the first close and bar colours from the map', () => {
    expect(buildSeriesPlan(input({ chartStyle: 'hollow' })).main.options.upColor).toBe('transparent');
    expect(buildSeriesPlan(input({ chartStyle: 'baseline' })).main.options.baseValue).toEqual({ type: 'price', price: 11 });
    const coloured = buildSeriesPlan(input({ barColors: new Map([[candles[1].time, '#abcdef']]) })).main.data;
    expect(coloured.map((d) => d.color)).toEqual([undefined, '#abcdef', undefined]);
    expect(coloured[1].wickColor).toBe('#abcdef');
  });
});

describe('volume and compare lines', () => {
  it('colours volume up when close >= open, with the scheme', () => {
    const vol = buildSeriesPlan(input()).volume!;
    expect(vol.data.map((d) => d.color)).toEqual(['#08998152', '#08998152', '#f2364552']);
    expect(buildSeriesPlan(input({ colorScheme: 'cn' })).volume!.data[0].color).toBe('#f2364552');
    expect(buildSeriesPlan(input({ showVolume: false })).volume).toBeNull();
  });

  it('puts compare lines on the side the price scale is shown', () => {
    const compareSeries = [
      { thscode: 'A', ticker: 'A', name: 'A', color: '#f59e0b', visible: true, candles },
      { thscode: 'B', ticker: 'B', name: 'B', color: '#a855f7', visible: false, candles },
      { thscode: 'C', ticker: 'C', name: 'C', color: '#06b6d4', visible: true, candles: [] },
    ];
    const left = buildSeriesPlan(input({ compareSeries, priceScalePosition: 'left' })).compare;
    expect(left.map((s) => [s.owner, s.options.priceScaleId])).toEqual([['A', 'left']]);
  });
});

describe('indicator series', () => {
  const indicators = [instance('ma', 'main'), instance('macd', 'sub'), instance('rsi', 'sub'), instance('kdj', 'sub', false)];
  const computed = {
    ma: result('ma', [{ data: points(1, 2, 3), line_width: 9 }]),
    macd: result('macd', [
      { style: 'histogram', data: [{ ...points(1)[0], color: '#ff0000' }, ...points(1, null, 2).slice(1)] },
      { style: 'dots' as never, data: points(1, 2, 3) },
    ]),
    rsi: result('rsi', [{ style: 'stepline' as never, data: points(50, 60, 70), line_width: 0 }]),
    kdj: result('kdj', [{ data: points(1) }]),
  };

  it('hands sub-panes out in order and keys them by instance', () => {
    const plan = buildSeriesPlan(input({ indicators, computedIndicators: computed }));
    expect(plan.paneKeys).toEqual(['main', 'ind:macd', 'ind:rsi']);
    expect(plan.indicators.map((s) => [s.owner, s.kind, s.pane])).toEqual([
      ['ma', 'Line', 0],
      ['macd', 'Histogram', 1],
      ['macd', 'Line', 1],
      ['rsi', 'Line', 2],
    ]);
  });

  it('styles lines: width 1..4, steps, dots, labels only in sub-panes, gaps as whitespace', () => {
    const [ma, hist, dots, rsi] = buildSeriesPlan(input({ indicators, computedIndicators: computed })).indicators;
    expect(ma.options).toMatchObject({ lineWidth: 4, lastValueVisible: false, priceScaleId: 'right', lineType: 0 });
    expect(hist.options).toMatchObject({ lastValueVisible: true, color: '#123456' });
    expect(hist.data[0]).toMatchObject({ color: '#ff0000' });
    expect(hist.data[1]).toEqual({ time: toChartTime(candles[1].time) });
    expect(dots.options).toMatchObject({ lineVisible: false, pointMarkersVisible: true });
    expect(rsi.options).toMatchObject({ lineType: 1, lineWidth: 1, priceScaleId: 'right' });
  });

  it('writes sub-pane scales compactly (an OBV of 2e9 reads 20.00亿), main-pane lines keep the price format', () => {
    const [ma, hist, dots, rsi] = buildSeriesPlan(input({ indicators, computedIndicators: computed })).indicators;
    expect(ma.options.priceFormat).toBeUndefined();
    for (const sub of [hist, dots, rsi]) {
      const format = sub.options.priceFormat as { type: string; formatter(v: number): string };
      expect(format.type).toBe('custom');
      expect([format.formatter(2_000_000_000), format.formatter(55.234)]).toEqual(['20.00亿', '55.23']);
    }
  });

  it('keeps main-pane lines out of autoscaling when scaling on the price only', () => {
    const [ma] = buildSeriesPlan(input({ indicators, computedIndicators: computed, scalePriceOnly: true })).indicators;
    expect(typeof ma.options.autoscaleInfoProvider).toBe('function');
  });

  it('during replay drops points after the last visible bar, and indicators left without any', () => {
    const visible = candles.slice(0, 1);
    const later = { rsi: result('rsi', [{ data: points(null, 60, 70).slice(1) }]), ma: computed.ma };
    const plan = buildSeriesPlan(input({ replayActive: true, visibleCandles: visible, bars: barsOf(visible), indicators, computedIndicators: later }));
    expect(plan.paneKeys).toEqual(['main']);
    expect(plan.indicators.map((s) => s.data.length)).toEqual([1]);
  });
});

describe('results and the bars they belong to', () => {
  const computedIndicators = { x: result('x', []) };
  const transformedCandles = candles;
  it.each([
    ['A|1d|forward', 'A|1d|forward', 'A|1d|forward', true],
    ['B|1d|forward', 'A|1d|forward', 'A|1d|forward', false],
    ['A|1d|forward', '', '', false],
    ['', '', '', false],
  ])('bars of %s, results of %s: drawn %s', (shown, indCtx, haCtx, drawn) => {
    const r = resultsForBars({
      candlesContextKey: shown,
      computedIndicators,
      computedIndicatorsContext: indCtx,
      transformedCandles,
      transformedCandlesContext: haCtx,
    });
    expect(r.computedIndicators === computedIndicators).toBe(drawn);
    expect(r.transformedCandles === transformedCandles).toBe(drawn);
  });

  it('replay shows the bars up to the cut-off', () => {
    expect(visibleCandlesOf(candles, { active: true, cutoffIndex: 1 })).toHaveLength(2);
    expect(visibleCandlesOf(candles, { active: false, cutoffIndex: 1 })).toHaveLength(3);
    expect(visibleCandlesOf(candles, { active: true, cutoffIndex: 99 })).toHaveLength(3);
  });
});

describe('results after a switch of instrument', () => {
  it('stay tagged with the instrument they were computed for, also when the new request fails', async () => {
    const { FakeHost, bars, candlesAnswer, flush, storeWith } = await import('../testing/fakeHost');
    let fail = false;
    const host = new FakeHost({
      get_candles: (a) => candlesAnswer(a, bars(20)),
      compute_indicators: () => {
        if (fail) throw '指标计算失败';
        return [result('ind_MA_1', [{ data: points(1, 2, 3) }])];
      },
      transform_candles: () => {
        if (fail) throw 'no';
        return bars(20);
      },
    });
    const store = storeWith(host);
    store.setState({
      chartStyle: 'heikin_ashi',
      indicators: [{ id: 'ind_MA_1', kind: 'MA', name: 'MA', pane: 'main', visible: true, params: {} }],
    });
    await store.getState().refreshCandles();
    await flush();
    expect(resultsForBars(store.getState()).computedIndicators).toHaveProperty('ind_MA_1');
    expect(resultsForBars(store.getState()).transformedCandles).toHaveLength(20);

    fail = true;
    await store.getState().setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' });
    await flush();
    const s = store.getState();
    expect(s.candlesContextKey).toBe('600519.SH|1d|forward');
    expect(Object.keys(s.computedIndicators)).toEqual(['ind_MA_1']); // the old results are still held
    expect(resultsForBars(s)).toEqual({ computedIndicators: {}, transformedCandles: null });
  });
});

describe('indicator answers', () => {
  it('plan the same series from the answer in columns as from the JSON answer', () => {
    // Both answers of the back end to one call (lines, histograms, point colours, dots).
    const bars = fixture.candles as Candle[];
    const planOf = (answer: unknown) => {
      const results = indicatorResultsOf(answer);
      const indicators: IndicatorInstance[] = results.map((r) => ({
        id: r.id,
        kind: r.kind,
        name: r.kind,
        pane: r.pane as 'main' | 'sub',
        visible: true,
        params: {},
      }));
      const computedIndicators = Object.fromEntries(results.map((r) => [r.id, r]));
      const plan = buildSeriesPlan(input({ visibleCandles: bars, bars: barsOf(bars), indicators, computedIndicators }));
      return { indicators: plan.indicators.map((p) => ({ ...p, options: JSON.stringify(p.options) })), paneKeys: plan.paneKeys };
    };
    const fromColumns = planOf(fixture.columns);
    expect(fromColumns).toEqual(planOf(fixture.json));
    expect(fromColumns.indicators.length).toBeGreaterThan(15);
  });
});
