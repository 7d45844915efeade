// The alert and position-cost lines of the active instrument: which lines there are, their
// labels, and which of them are drawn across the pane or stacked as pills at its top and
// bottom edges because their price lies off screen.

import { upDownColors } from '../../constants';
import type { AlertRecord, PositionRecord } from '../../types';
import { formatSignedAmount } from '../legendFormat';
import { formatPrice } from '../../kit/precision';

export interface PriceLinesData {
  alerts: readonly AlertRecord[];
  position: PositionRecord | null;
  lastPrice: number | null;
  showAlertLines: boolean;
  showPositionLine: boolean;
  colorScheme: string;
  isDark: boolean;
  precision: number;
}

export interface PriceLine {
  kind: 'position' | 'alert_above' | 'alert_below';
  price: number;
  y: number;
  color: string;
  label: string;
  subLabel?: string;
}

export interface PriceLinesLayout {
  drawn: PriceLine[];
  above: PriceLine[]; // at most four pills at the top, lowest price first
  below: PriceLine[]; // at most four pills at the bottom, highest price first
}

export const PILL_LIMIT = 4;
// A line's price more than this far outside the pane turns it into a pill.
export const OFF_TOP_PX = 10;
export const OFF_BOTTOM_PX = 14;

const NOTE_CHARS = 10;
const cutNote = (note: string) => {
  const chars = Array.from(note);
  return chars.length > NOTE_CHARS ? `${chars.slice(0, NOTE_CHARS).join('')}…` : note;
};

export function buildPriceLines(d: PriceLinesData, priceToY: (price: number) => number | null): PriceLine[] {
  const { upColor, downColor } = upDownColors(d.colorScheme);
  const last = d.lastPrice !== null && Number.isFinite(d.lastPrice) && d.lastPrice > 0 ? d.lastPrice : null;
  const yOf = (price: number) => {
    const y = priceToY(price);
    return y !== null && Number.isFinite(y) ? y : null;
  };
  const lines: PriceLine[] = [];
  const pos = d.position;
  if (d.showPositionLine && pos && pos.cost_price > 0) {
    const y = yOf(pos.cost_price);
    if (y !== null) {
      const label = `持仓成本 ${formatPrice(pos.cost_price, d.precision)}`;
      if (last !== null) {
        const p = ((last - pos.cost_price) / pos.cost_price) * 100;
        const pct = `${p >= 0 ? '+' : ''}${p.toFixed(2)}%`;
        const amount = pos.quantity > 0 ? ` (${formatSignedAmount((last - pos.cost_price) * pos.quantity)})` : '';
        lines.push({ kind: 'position', price: pos.cost_price, y, color: p >= 0 ? upColor : downColor, label, subLabel: pct + amount });
      } else {
        lines.push({ kind: 'position', price: pos.cost_price, y, color: '#f59e0b', label });
      }
    }
  }
  if (d.showAlertLines) {
    for (const a of d.alerts) {
      if (!a.enabled || (a.condition !== 'price_above' && a.condition !== 'price_below')) continue;
      const y = yOf(a.threshold);
      if (y === null) continue;
      const above = a.condition === 'price_above';
      const parts: string[] = [];
      if (last !== null) {
        const dist = ((a.threshold - last) / last) * 100;
        parts.push(`${dist >= 0 ? '+' : ''}${dist.toFixed(1)}%`);
      }
      if (a.note) parts.push(cutNote(a.note));
      lines.push({
        kind: above ? 'alert_above' : 'alert_below',
        price: a.threshold,
        y,
        color: above ? upColor : downColor,
        label: `🔔 ${above ? '↑' : '↓'} ${formatPrice(a.threshold, d.precision)}`,
        ...(parts.length > 0 ? { subLabel: parts.join(' · ') } : {}),
      });
    }
  }
  return lines;
}

export function layoutPriceLines(lines: readonly PriceLine[], paneHeight: number): PriceLinesLayout {
  const drawn: PriceLine[] = [];
  const above: PriceLine[] = [];
  const below: PriceLine[] = [];
  for (const line of lines) {
    if (line.y < -OFF_TOP_PX) above.push(line);
    else if (line.y > paneHeight + OFF_BOTTOM_PX) below.push(line);
    else drawn.push(line);
  }
  above.sort((a, b) => a.price - b.price);
  below.sort((a, b) => b.price - a.price);
  return { drawn, above: above.slice(0, PILL_LIMIT), below: below.slice(0, PILL_LIMIT) };
}

export const lineText = (line: PriceLine) => (line.subLabel ? `${line.label} · ${line.subLabel}` : line.label);
