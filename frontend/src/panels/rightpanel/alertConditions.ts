import type { AlertCondition } from '../../types';

export const ALERT_CONDITIONS: readonly { id: AlertCondition; option: string; text: string }[] = [
  { id: 'price_above', option: '价格 ≥', text: '价格 ≥' },
  { id: 'price_below', option: '价格 ≤', text: '价格 ≤' },
  { id: 'pct_above', option: '涨幅 ≥ %', text: '涨幅 ≥ (%)' },
  { id: 'pct_below', option: '跌幅 ≤ %', text: '跌幅 ≤ (%)' },
];

export const conditionText = (c: string) => ALERT_CONDITIONS.find((x) => x.id === c)?.text ?? c;
