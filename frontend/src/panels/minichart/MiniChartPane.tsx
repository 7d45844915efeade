import { CandlestickSeries, ColorType, createChart, HistogramSeries, LineSeries, type IChartApi, type Time, type UTCTimestamp } from 'lightweight-charts';
import { useEffect, useRef, useState } from 'react';
import { formatChartTime, fromChartTime, tickLabel, toChartTime } from '../../kit/chinaTime';
import { ChartWatermark } from '../../chart/ChartWatermark';
import { upDownColors } from '../../constants';
import type { PaneState } from '../../store/sessionSlice';
import { useAppStore } from '../../store/appStore';
import type { Candle, IndicatorResult, WatchlistItem } from '../../types';
import { DEMO_QUOTE_TITLE } from '../../lib/demoQuote';
import { useMiniChartData } from './useMiniChartData';
import '../../ui/panel.css';
import './minichart.css';

export interface MiniChartPaneProps {
  item: WatchlistItem;
  snapshot?: PaneState;
  onSelect(): void;
}

const TIMEFRAMES = [
  { id: '1d', label: '日' },
  { id: '1w', label: '周' },
  { id: '1M', label: '月' },
] as const;

const theme = (dark: boolean) =>
  dark ? { bg: '#131722', text: '#d1d4dc', grid: '#1e222d', border: '#2a2e39' } : { bg: '#ffffff', text: '#131722', grid: '#f0f3fa', border: '#e0e3eb' };

// The chart reads its times as UTC: it is handed China wall-clock times (chart times).
const chartTime = (unixSecs: number) => toChartTime(unixSecs) as UTCTimestamp;

// Builds the whole chart from scratch.
function buildChart(box: HTMLElement, candles: Candle[], results: IndicatorResult[], dark: boolean, scheme: string): IChartApi {
  const t = theme(dark);
  const { upColor, downColor } = upDownColors(scheme);
  const chart = createChart(box, {
    autoSize: true,
    layout: { background: { type: ColorType.Solid, color: t.bg }, textColor: t.text, fontSize: 10, attributionLogo: false },
    grid: { vertLines: { color: t.grid }, horzLines: { color: t.grid } },
    rightPriceScale: { borderColor: t.border },
    timeScale: {
      borderColor: t.border,
      timeVisible: false,
      secondsVisible: false,
      tickMarkFormatter: (time: Time, type: number) => (typeof time === 'number' ? tickLabel(time, type) : null),
    },
    localization: {
      locale: 'zh-CN',
      timeFormatter: (time: Time) => formatChartTime(typeof time === 'number' ? fromChartTime(time) : time, false),
    },
    handleScroll: false,
    handleScale: false,
  });
  const main = chart.addSeries(CandlestickSeries, {
    upColor,
    downColor,
    borderUpColor: upColor,
    borderDownColor: downColor,
    wickUpColor: upColor,
    wickDownColor: downColor,
  });
  main.setData(candles.map((c) => ({ time: chartTime(c.time), open: c.open, high: c.high, low: c.low, close: c.close })));
  let sub = 0;
  for (const r of results) {
    const series = (Array.isArray(r.series) ? r.series : []).filter((s) => Array.isArray(s.data) && s.data.length > 0);
    if (series.length === 0) continue;
    const pane = r.pane === 'sub' ? ++sub : 0;
    for (const s of series) {
      const data = s.data.map((p) =>
        typeof p.value === 'number' && Number.isFinite(p.value)
          ? { time: chartTime(p.time), value: p.value, ...(p.color ? { color: p.color } : {}) }
          : { time: chartTime(p.time) },
      );
      const common = { priceLineVisible: false, lastValueVisible: false, color: s.color };
      if (s.style === 'histogram') {
        chart.addSeries(HistogramSeries, common, pane).setData(data);
      } else {
        const width = Math.min(4, Math.max(1, Math.round(s.line_width || 1))) as 1 | 2 | 3 | 4;
        chart.addSeries(LineSeries, { ...common, lineWidth: width, crosshairMarkerVisible: false }, pane).setData(data);
      }
    }
  }
  const n = candles.length;
  if (n > 100) chart.timeScale().setVisibleLogicalRange({ from: n - 100, to: n + 4 });
  else chart.timeScale().fitContent();
  return chart;
}

// A small read-only chart of a split pane that is not the active one.
export function MiniChartPane({ item, snapshot, onSelect }: MiniChartPaneProps) {
  const adjust = useAppStore((s) => s.adjust);
  const dark = useAppStore((s) => s.theme) === 'dark';
  const colorScheme = useAppStore((s) => s.colorScheme);
  const symbol = snapshot?.symbol ?? item;
  const [timeframe, setTimeframe] = useState(snapshot?.timeframe ?? '1d');
  const storedTimeframe = snapshot?.timeframe;
  useEffect(() => {
    if (storedTimeframe) setTimeframe(storedTimeframe);
  }, [storedTimeframe]);
  const indicators = snapshot?.indicators ?? [];
  const { candles, demo, results } = useMiniChartData(symbol.thscode, timeframe, adjust, indicators, colorScheme);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!box.current) return;
    const chart = buildChart(box.current, candles, results, dark, colorScheme);
    return () => chart.remove();
  }, [candles, results, dark, colorScheme]);

  const visible = indicators.filter((i) => i.visible).length;
  const last = candles.at(-1);
  return (
    <div
      className="mini-chart"
      data-testid="mini-chart"
      data-symbol={symbol.thscode}
      data-timeframe={timeframe}
      data-bars={candles.length}
      title="点击选中此窗口以添加指标或切换标的"
      onClick={onSelect}
    >
      <div className="mini-head">
        <span className="mini-title">
          {symbol.name} ({symbol.ticker}){last ? ` · ${last.close.toFixed(2)}` : ''}
        </span>
        {demo && last && (
          <span className="demo-tag" title={DEMO_QUOTE_TITLE}>
            演示
          </span>
        )}
        {visible > 0 && <span className="tag mini-badge">{visible} 指标</span>}
        <span className="spacer" />
        {TIMEFRAMES.map((tf) => (
          <button
            key={tf.id}
            type="button"
            className={`flat-toggle mini-tf${timeframe === tf.id ? ' on' : ''}`}
            aria-pressed={timeframe === tf.id}
            onClick={(e) => {
              e.stopPropagation();
              setTimeframe(tf.id);
            }}
          >
            {tf.label}
          </button>
        ))}
      </div>
      <div className="mini-body">
        <div ref={box} className="mini-canvas" />
        <ChartWatermark dark={dark} mini />
      </div>
    </div>
  );
}

export default MiniChartPane;
