// The chart's options: those set once at creation and those that follow the theme, the
// timeframe and the price-scale settings.

import { CrosshairMode, LineStyle, PriceScaleMode, type ChartOptions, type DeepPartial, type Time } from 'lightweight-charts';
import { formatChartTime, fromChartTime, isIntradayTimeframe, tickLabel } from '../kit/chinaTime';

export const CHART_FONT = '-apple-system, BlinkMacSystemFont, "Trebuchet MS", Roboto, "PingFang SC", sans-serif';

export interface AppearanceInput {
  theme: string;
  timeframe: string;
  priceScaleMode: string;
  autoScale: boolean;
  invertScale: boolean;
  lockPriceToBarRatio: boolean;
  priceScalePosition: 'left' | 'right';
  showGridLines: boolean;
}

export function scaleModeOf(mode: string): PriceScaleMode {
  switch (mode) {
    case 'percent':
      return PriceScaleMode.Percentage;
    case 'indexed100':
      return PriceScaleMode.IndexedTo100;
    case 'log':
      return PriceScaleMode.Logarithmic;
    default:
      return PriceScaleMode.Normal;
  }
}

const crosshairLine = { color: '#9598a1', style: LineStyle.Dashed, width: 1 as const, labelBackgroundColor: '#131722' };

export function creationOptions(): DeepPartial<ChartOptions> {
  return {
    autoSize: false,
    layout: {
      background: { color: '#ffffff' },
      textColor: '#131722',
      fontSize: 11,
      fontFamily: CHART_FONT,
      attributionLogo: false,
    },
    grid: { vertLines: { color: '#f0f3fa' }, horzLines: { color: '#f0f3fa' } },
    crosshair: { mode: CrosshairMode.Normal, vertLine: crosshairLine, horzLine: crosshairLine },
    rightPriceScale: { borderColor: '#e0e3eb', scaleMargins: { top: 0.08, bottom: 0.22 } },
    leftPriceScale: { borderColor: '#e0e3eb', scaleMargins: { top: 0.08, bottom: 0.22 } },
    timeScale: {
      borderColor: '#e0e3eb',
      timeVisible: false,
      secondsVisible: false,
      rightOffset: 8,
      barSpacing: 7,
      tickMarkFormatter: (t: Time, type: number) => (typeof t === 'number' ? tickLabel(t, type) : null),
    },
    localization: { locale: 'zh-CN', timeFormatter: (t: Time) => formatChartTime(typeof t === 'number' ? fromChartTime(t) : t, false) },
  };
}

export function appearanceOptions(s: AppearanceInput, lockCrosshair: boolean): DeepPartial<ChartOptions> {
  const dark = s.theme === 'dark';
  const border = dark ? '#2a2e39' : '#e0e3eb';
  const grid = s.showGridLines ? (dark ? '#1e222d' : '#f0f3fa') : 'transparent';
  const intraday = isIntradayTimeframe(s.timeframe);
  const scale = {
    mode: scaleModeOf(s.priceScaleMode),
    autoScale: s.autoScale && !s.lockPriceToBarRatio,
    invertScale: s.invertScale,
    borderColor: border,
  };
  return {
    layout: {
      background: { color: dark ? '#131722' : '#ffffff' },
      textColor: dark ? '#d1d4dc' : '#131722',
      panes: { separatorColor: border, separatorHoverColor: dark ? 'rgba(41, 98, 255, 0.3)' : 'rgba(41, 98, 255, 0.2)' },
    },
    grid: { vertLines: { color: grid }, horzLines: { color: grid } },
    rightPriceScale: { ...scale, visible: s.priceScalePosition === 'right' },
    leftPriceScale: { ...scale, visible: s.priceScalePosition === 'left' },
    timeScale: { borderColor: border, timeVisible: intraday },
    handleScale: { axisPressedMouseMove: { time: true, price: !s.lockPriceToBarRatio } },
    crosshair: { mode: lockCrosshair ? CrosshairMode.Magnet : CrosshairMode.Normal },
    localization: {
      timeFormatter: (t: Time) => formatChartTime(typeof t === 'number' ? fromChartTime(t) : t, intraday),
    },
  };
}
