import { describe, expect, it } from 'vitest';
import { toChartTime } from '../kit/chinaTime';
import type { AppStore } from '../store/appStore';
import type { PineOverlay } from '../store/pineSlice';
import type { Candle } from '../types';
import { drawableOverlays, pineChartLayer } from './chartLayer';
import { emptyPineOutputs, type PinePlot } from '../pine/pineTypes';

const KEY = '300750.SZ|1d|forward';
const T0 = 1_700_006_400;
const times = [0, 1, 2, 3].map((i) => T0 + i * 86_400);
const candles = times.map((time) => ({ time, date_ms: time * 1000, open: 10, high: 11, low: 9, close: 10, volume: 1, turnover: 1 })) as Candle[];

const plot = (title: string): PinePlot => ({
  title,
  color: '#ff9800',
  pane: 'main',
  style: 'line',
  lineWidth: 2,
  lineStyle: 'solid',
  data: times.map((time, i) => ({ time, value: i })),
});
const overlay = (over: Partial<PineOverlay>): PineOverlay => ({
  id: 'ov_a',
  scriptId: null,
  name: 'A',
  shortTitle: 'A',
  code: '',
  visible: true,
  overlay: true,
  running: false,
  error: null,
  revision: 1,
  inputs: {},
  context: KEY,
  ...emptyPineOutputs(),
  plots: [plot('p')],
  markers: times.map((time) => ({ time, position: 'belowBar', shape: 'arrowUp', color: '#089981', text: '多' })),
  barcolors: times.map((time) => ({ time, color: '#f23645' })),
  ...over,
});
const state = (mountedScripts: PineOverlay[], over: Partial<AppStore> = {}) =>
  ({
    mountedScripts,
    candles,
    candlesContextKey: KEY,
    replay: { selectingCutPoint: false, active: false, playing: false, speed: 2, cutoffIndex: null },
    scalePriceOnly: false,
    priceScalePosition: 'left',
    ...over,
  }) as AppStore;

describe('the Pine chart layer', () => {
  it('draws only visible overlays computed for the bars on the chart', () => {
    const stale = overlay({ id: 'ov_old', context: '600519.SH|1d|forward' });
    const s = state([overlay({}), stale, overlay({ id: 'ov_hidden', visible: false }), overlay({ id: 'ov_new', context: '' })]);
    expect(drawableOverlays(s).map((o) => o.id)).toEqual(['ov_a']);
    expect(pineChartLayer.markers(s)).toHaveLength(4);
    expect(pineChartLayer.plotSeries(s, 1).series.map((x) => x.owner)).toEqual(['ov_a']);
    // Another instrument's bars are loading: nothing of the old run is drawn over them.
    const switched = state([overlay({})], { candlesContextKey: '600519.SH|1d|forward' });
    expect([drawableOverlays(switched), pineChartLayer.markers(switched), [...pineChartLayer.barColors(switched)]]).toEqual([[], [], []]);
    expect(pineChartLayer.plotSeries(switched, 1)).toEqual({ series: [], paneKeys: [] });
  });

  it('hands the chart its times shifted to China time, and keeps real times for the bar colours', () => {
    const s = state([overlay({})]);
    const [series] = pineChartLayer.plotSeries(s, 1).series;
    expect(series.data.map((p) => p.time)).toEqual(times.map(toChartTime));
    expect(series).toMatchObject({ role: 'pine', kind: 'Line', pane: 0, options: { priceScaleId: 'left' } });
    expect(pineChartLayer.markers(s).map((m) => m.time)).toEqual(times.map(toChartTime));
    expect([...pineChartLayer.barColors(s).keys()]).toEqual(times);
  });

  it('puts each non-overlay script in one sub-pane after the indicator panes', () => {
    const rsi = overlay({ id: 'ov_rsi', overlay: false, plots: [plot('RSI'), plot('超买')], markers: [] });
    const { series, paneKeys } = pineChartLayer.plotSeries(state([overlay({}), rsi]), 3);
    expect(series.map((x) => [x.owner, x.pane, (x.options as { priceScaleId: string }).priceScaleId])).toEqual([
      ['ov_a', 0, 'left'],
      ['ov_rsi', 3, 'right'],
      ['ov_rsi', 3, 'right'],
    ]);
    expect(paneKeys).toEqual(['pine:ov_rsi']);
  });

  it('shows nothing after the replay cut, also from a run made before it', () => {
    const s = state(
      [
        overlay({
          shapes: [{ title: 's', time: times[3], location: 'AboveBar', shape: 'shape_circle', color: 'red', text: '', textcolor: 'red', size: 'small' }],
        }),
      ],
      {
        replay: { selectingCutPoint: false, active: true, playing: false, speed: 2, cutoffIndex: 1 },
      },
    );
    const [cut] = drawableOverlays(s);
    expect([cut.plots[0].data.length, cut.markers.length, cut.barcolors.length, cut.shapes.length]).toEqual([2, 2, 2, 0]);
    expect(pineChartLayer.plotSeries(s, 1).series[0].data.at(-1)?.time).toBe(toChartTime(times[1]));
  });
});
