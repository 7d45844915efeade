// The chart's Alt shortcuts (matched by the physical key, with Ctrl and Cmd up), run by
// the page's one keyboard handler.

import type { AppStore } from '../store/appStore';
import type { AlertCondition } from '../types';
import { formatPrice, instrumentPrecision, roundPrice } from '../kit/precision';
import { visibleCandlesOf } from './seriesPlan';

export interface ChartKeyEvent {
  code?: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface ChartKeyEnv {
  notify(text: string): void;
}

const MODE_TOASTS: Record<string, string> = {
  percent: '已切换为百分比坐标',
  log: '已切换为对数坐标',
  normal: '已切换为常规坐标',
};

function toggleMode(s: AppStore, mode: 'percent' | 'log', env: ChartKeyEnv): void {
  const next = s.priceScaleMode === mode ? 'normal' : mode;
  s.setPriceScaleMode(next);
  env.notify(MODE_TOASTS[next]);
}

// An alert at the hovered bar's close (else the last close), rounded to the instrument's
// decimals: below the last close it waits for a fall, else for a rise.
export function quickAlert(s: AppStore, env: ChartKeyEnv): boolean {
  const candles = visibleCandlesOf(s.candles, s.replay);
  const last = candles[candles.length - 1];
  if (!last) return false;
  const decimals = instrumentPrecision(s.activeSymbol.thscode, candles);
  const price = roundPrice(s.hoveredBar?.close ?? last.close, decimals);
  const condition: AlertCondition = price < last.close ? 'price_below' : 'price_above';
  s.createAlert({ symbol: s.activeSymbol.thscode, name: s.activeSymbol.name, condition, threshold: price, note: '快捷键快速警报' });
  s.openRightPanel('alerts');
  env.notify(`已添加警报：${s.activeSymbol.ticker} ${formatPrice(price, decimals)}`);
  return true;
}

// Answers whether the key press was a chart shortcut.
export function handleChartKey(e: ChartKeyEvent, s: AppStore, env: ChartKeyEnv): boolean {
  if (!e.altKey || e.ctrlKey || e.metaKey) return false;
  switch (e.code) {
    case 'KeyR':
      s.triggerResetView();
      return true;
    case 'KeyI':
      s.toggleInvertScale();
      env.notify(s.invertScale ? '已取消翻转价格坐标' : '已翻转价格坐标');
      return true;
    case 'KeyP':
      toggleMode(s, 'percent', env);
      return true;
    case 'KeyL':
      toggleMode(s, 'log', env);
      return true;
    case 'KeyA':
      return quickAlert(s, env);
    default:
      return false;
  }
}
