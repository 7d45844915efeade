// What one rebuild puts on the chart, worked out from the store's state without touching
// the chart: the main series in the chosen style, volume, compare lines and the built-in
// indicators with their sub-panes. The chart controller turns the plan into series.

import { upDownColors } from '../constants';
import type { Candle, IndicatorInstance, IndicatorResult, IndicatorSeries, SeriesPoint } from '../types';
import type { CompareSeries } from '../store/sessionSlice';
import { toChartTime } from '../kit/chinaTime';
import { formatScaleValue } from './legendFormat';
import { priceFormatOf } from '../kit/precision';
import type { ChartBar } from '../kit/tradingTime';

export type SeriesKind = 'Candlestick' | 'Bar' | 'Line' | 'Area' | 'Baseline' | 'Histogram';

export interface PlannedSeries {
  role: 'main' | 'volume' | 'compare' | 'indicator' | 'pine';
  kind: SeriesKind;
  pane: number;
  options: Record<string, unknown>;
  data: Record<string, unknown>[];
  // Owner: the compare code or the indicator id.
  owner?: string;
}

export interface PlanInput {
  chartStyle: string;
  colorScheme: string;
  priceScalePosition: 'left' | 'right';
  showLastValueLabel: boolean;
  showPriceLine: boolean;
  scalePriceOnly: boolean;
  showVolume: boolean;
  replayActive: boolean;
  visibleCandles: readonly Candle[];
  bars: readonly ChartBar[];
  // Heikin-Ashi bars from the back end, only when they were computed for the bars shown.
  transformedCandles: readonly Candle[] | null;
  indicators: readonly IndicatorInstance[];
  // Indicator results, only when they were computed for the bars shown.
  computedIndicators: Readonly<Record<string, IndicatorResult>>;
  compareSeries: readonly CompareSeries[];
  barColors: ReadonlyMap<number, string>;
  precision: number;
}

export interface SeriesPlan {
  main: PlannedSeries;
  volume: PlannedSeries | null;
  compare: PlannedSeries[];
  indicators: PlannedSeries[];
  // "main", then one key per sub-pane in pane order.
  paneKeys: string[];
}

const withAlpha = (hex: string, alpha: string) => `${hex}${alpha}`;

export function localHeikinAshi(bars: readonly ChartBar[]): ChartBar[] {
  const out: ChartBar[] = [];
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const close = (b.open + b.high + b.low + b.close) / 4;
    const open = i === 0 ? (b.open + b.close) / 2 : (out[i - 1].open + out[i - 1].close) / 2;
    out.push({
      ...b,
      open,
      close,
      high: Math.max(b.high, open, close),
      low: Math.min(b.low, open, close),
    });
  }
  return out;
}

function ohlc(
  bars: readonly { open: number; high: number; low: number; close: number }[],
  times: readonly number[],
  colors: ReadonlyMap<number, string>,
  colorKeys: string[],
) {
  return bars.map((b, i) => {
    const point: Record<string, unknown> = { time: toChartTime(times[i]), open: b.open, high: b.high, low: b.low, close: b.close };
    const c = colors.get(times[i]);
    if (c) for (const k of colorKeys) point[k] = c;
    return point;
  });
}

function mainSeries(p: PlanInput): PlannedSeries {
  const { upColor, downColor } = upDownColors(p.colorScheme);
  const common = {
    priceScaleId: p.priceScalePosition,
    lastValueVisible: p.showLastValueLabel,
    priceLineVisible: p.showPriceLine,
    priceFormat: priceFormatOf(p.precision),
  };
  const times = p.bars.map((b) => b.ts);
  const closes = () => p.bars.map((b) => ({ time: toChartTime(b.ts), value: b.close }));
  const candleColors = { upColor, downColor, borderUpColor: upColor, borderDownColor: downColor, wickUpColor: upColor, wickDownColor: downColor };
  const candleKeys = ['color', 'borderColor', 'wickColor'];
  const main = (kind: SeriesKind, options: Record<string, unknown>, data: Record<string, unknown>[]): PlannedSeries => ({
    role: 'main',
    kind,
    pane: 0,
    options: { ...common, ...options },
    data,
  });
  switch (p.chartStyle) {
    case 'candles':
      return main('Candlestick', candleColors, ohlc(p.bars, times, p.barColors, candleKeys));
    case 'hollow':
      return main('Candlestick', { ...candleColors, upColor: 'transparent' }, ohlc(p.bars, times, p.barColors, candleKeys));
    case 'heikin_ashi': {
      const ha = p.transformedCandles && p.transformedCandles.length === p.bars.length ? p.transformedCandles : localHeikinAshi(p.bars);
      return main('Candlestick', candleColors, ohlc(ha, times, p.barColors, candleKeys));
    }
    case 'bars':
      return main('Bar', { upColor, downColor }, ohlc(p.bars, times, p.barColors, ['color']));
    case 'baseline':
      return main(
        'Baseline',
        {
          baseValue: { type: 'price', price: p.visibleCandles[0]?.close ?? 0 },
          topLineColor: upColor,
          topFillColor1: withAlpha(upColor, '44'),
          topFillColor2: withAlpha(upColor, '05'),
          bottomLineColor: downColor,
          bottomFillColor1: withAlpha(downColor, '05'),
          bottomFillColor2: withAlpha(downColor, '44'),
        },
        closes(),
      );
    case 'line':
      return main('Line', { color: '#2962ff', lineWidth: 2 }, closes());
    default:
      return main('Area', { lineColor: '#2962ff', topColor: 'rgba(41, 98, 255, 0.28)', bottomColor: 'rgba(41, 98, 255, 0.01)', lineWidth: 2 }, closes());
  }
}

function volumeSeries(p: PlanInput): PlannedSeries {
  const { upColor, downColor } = upDownColors(p.colorScheme);
  const up = withAlpha(upColor, '52');
  const down = withAlpha(downColor, '52');
  return {
    role: 'volume',
    kind: 'Histogram',
    pane: 0,
    options: { priceFormat: { type: 'volume' }, priceScaleId: 'volume', lastValueVisible: false, priceLineVisible: false },
    data: p.visibleCandles.map((c) => ({
      time: toChartTime(c.time),
      value: c.volume,
      color: c.close >= c.open ? up : down,
    })),
  };
}

// Compare lines sit on the scale the user sees, whichever side it is on.
function compareLines(p: PlanInput): PlannedSeries[] {
  return p.compareSeries
    .filter((c) => c.visible && c.candles.length > 0)
    .map((c) => ({
      role: 'compare' as const,
      kind: 'Line' as const,
      pane: 0,
      owner: c.thscode,
      options: { color: c.color, lineWidth: 2, priceLineVisible: false, lastValueVisible: true, priceScaleId: p.priceScalePosition },
      data: c.candles.map((b) => ({ time: toChartTime(b.time), value: b.close })),
    }));
}

// Indicator points in chart time; a missing value is a gap, a histogram bar keeps its colour.
function chartPoints(points: readonly SeriesPoint[], histogram: boolean): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = new Array(points.length);
  for (let i = 0; i < points.length; i++) {
    const pt = points[i];
    const time = toChartTime(pt.time);
    if (pt.value === null || !Number.isFinite(pt.value)) out[i] = { time };
    else if (histogram && pt.color) out[i] = { time, value: pt.value, color: pt.color };
    else out[i] = { time, value: pt.value };
  }
  return out;
}

// A result's series keep their converted points while the result lives (rebuilds that do
// not change the results reuse them).
const converted = new WeakMap<IndicatorSeries, Record<string, unknown>[]>();
function cachedChartPoints(s: IndicatorSeries, histogram: boolean): Record<string, unknown>[] {
  let data = converted.get(s);
  if (!data) {
    data = chartPoints(s.data, histogram);
    converted.set(s, data);
  }
  return data;
}

// One function for every series left out of automatic scaling, so that plans compare equal.
const NO_AUTOSCALE = () => null;

const SUB_PANE_FORMAT = { type: 'custom' as const, formatter: formatScaleValue, minMove: 0.01 };

function indicatorSeries(p: PlanInput, firstPane: number): { series: PlannedSeries[]; keys: string[] } {
  const series: PlannedSeries[] = [];
  const keys: string[] = [];
  const lastTime = p.visibleCandles.length > 0 ? p.visibleCandles[p.visibleCandles.length - 1].time : Infinity;
  let nextPane = firstPane;
  for (const ind of p.indicators) {
    const result = p.computedIndicators[ind.id];
    if (!ind.visible || !result || !Array.isArray(result.series) || result.series.length === 0) continue;
    const kept = result.series
      .map((s) => ({ s, points: p.replayActive ? s.data.filter((pt) => pt.time <= lastTime) : s.data }))
      .filter((x) => x.points.length > 0);
    const dataOf = (s: IndicatorSeries, points: readonly SeriesPoint[], histogram: boolean) =>
      p.replayActive ? chartPoints(points, histogram) : cachedChartPoints(s, histogram);
    if (kept.length === 0) continue;
    const sub = ind.pane === 'sub';
    const pane = sub ? nextPane++ : 0;
    const scaleFormat = sub ? { priceFormat: SUB_PANE_FORMAT } : {};
    if (sub) keys.push(`ind:${ind.id}`);
    for (const { s, points } of kept) {
      if (s.style === 'histogram') {
        series.push({
          role: 'indicator',
          kind: 'Histogram',
          pane,
          owner: ind.id,
          options: { color: s.color, priceLineVisible: false, lastValueVisible: sub, ...scaleFormat, ...(sub ? {} : { priceScaleId: p.priceScalePosition }) },
          data: dataOf(s, points, true),
        });
        continue;
      }
      const style = s.style as string;
      series.push({
        role: 'indicator',
        kind: 'Line',
        pane,
        owner: ind.id,
        options: {
          color: s.color,
          lineWidth: Math.min(4, Math.max(1, s.line_width || 1)),
          lineType: style === 'stepline' ? 1 : 0,
          lineVisible: style !== 'dots',
          pointMarkersVisible: style === 'dots',
          priceLineVisible: false,
          lastValueVisible: sub,
          crosshairMarkerVisible: false,
          priceScaleId: sub ? 'right' : p.priceScalePosition,
          ...scaleFormat,
          ...(!sub && p.scalePriceOnly ? { autoscaleInfoProvider: NO_AUTOSCALE } : {}),
        },
        data: dataOf(s, points, false),
      });
    }
  }
  return { series, keys };
}

export function buildSeriesPlan(p: PlanInput): SeriesPlan {
  const ind = indicatorSeries(p, 1);
  return {
    main: mainSeries(p),
    volume: p.showVolume ? volumeSeries(p) : null,
    compare: compareLines(p),
    indicators: ind.series,
    paneKeys: ['main', ...ind.keys],
  };
}

export function visibleCandlesOf(candles: readonly Candle[], replay: { active: boolean; cutoffIndex: number | null }): Candle[] {
  if (replay.active && replay.cutoffIndex !== null && candles.length > 0) return candles.slice(0, replay.cutoffIndex + 1);
  return candles as Candle[];
}

interface TaggedResults {
  candlesContextKey: string;
  computedIndicators: Readonly<Record<string, IndicatorResult>>;
  computedIndicatorsContext: string;
  transformedCandles: readonly Candle[] | null;
  transformedCandlesContext: string;
}

// Results are drawn only over the bars of the context they were computed for: after a
// switch the previous instrument's indicator series and Heikin-Ashi bars stay in the store
// until new ones arrive (and for good when the new request fails).
export function resultsForBars(s: TaggedResults): {
  computedIndicators: Readonly<Record<string, IndicatorResult>>;
  transformedCandles: readonly Candle[] | null;
} {
  const shown = s.candlesContextKey;
  return {
    computedIndicators: shown !== '' && s.computedIndicatorsContext === shown ? s.computedIndicators : {},
    transformedCandles: shown !== '' && s.transformedCandlesContext === shown ? s.transformedCandles : null,
  };
}
