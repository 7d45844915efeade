import type { PositionRecord } from '../../types';
import { signedPct, signedWanAmount } from '../../ui/numberFormat';

export interface PositionTexts {
  cost: string;
  // The floating gain in percent (and money when a quantity is held), null without prices.
  gain: { text: string; up: boolean } | null;
}

export function positionTexts(p: PositionRecord, last: number | undefined): PositionTexts {
  const cost = `持仓 ${p.cost_price.toFixed(2)}${p.quantity > 0 ? ` × ${p.quantity}` : ''}`;
  if (!(typeof last === 'number' && last > 0 && p.cost_price > 0)) return { cost, gain: null };
  const diff = last - p.cost_price;
  const pct = (diff / p.cost_price) * 100;
  const money = p.quantity > 0 ? ` (${signedWanAmount(diff * p.quantity)})` : '';
  return { cost, gain: { text: `${signedPct(pct)}${money}`, up: pct >= 0 } };
}
