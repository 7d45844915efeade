import { describe, expect, it } from 'vitest';
import type { AlertRecord } from '../../types';
import { buildPriceLines, layoutPriceLines, lineText, type PriceLinesData } from './priceLines';

const alert = (threshold: number, over: Partial<AlertRecord> = {}): AlertRecord => ({
  id: `a${threshold}`,
  symbol: '300750.SZ',
  name: 'x',
  condition: 'price_above',
  threshold,
  note: '',
  enabled: true,
  triggered_at: null,
  created_at: 0,
  ...over,
});

const data = (over: Partial<PriceLinesData> = {}): PriceLinesData => ({
  alerts: [],
  position: null,
  lastPrice: 12,
  showAlertLines: true,
  showPositionLine: true,
  colorScheme: 'intl',
  isDark: false,
  precision: 2,
  ...over,
});

// A pane 400 px high showing prices 0..40 (10 px per unit, 40 at the top).
const yOf = (p: number) => 400 - p * 10;

describe('price lines', () => {
  it.each([
    [200, '+20.00% (+400)'],
    [0, '+20.00%'],
    [50_000, '+20.00% (+10.00万)'],
  ])('a position of cost 10, quantity %d, last 12 reads %s', (quantity, sub) => {
    const [line] = buildPriceLines(data({ position: { symbol: 's', cost_price: 10, quantity, note: '', updated_at: 0 } }), yOf);
    expect(line.label).toBe('持仓成本 10.00');
    expect(line.subLabel).toBe(sub);
    expect(line.color).toBe('#089981');
  });

  it('colours a losing position down, and one without a last price amber without a sub-label', () => {
    const position = { symbol: 's', cost_price: 15, quantity: 100, note: '', updated_at: 0 };
    expect(buildPriceLines(data({ position }), yOf)[0]).toMatchObject({ subLabel: '-20.00% (-300)', color: '#f23645' });
    const noLast = buildPriceLines(data({ position, lastPrice: null }), yOf)[0];
    expect([noLast.color, noLast.subLabel]).toEqual(['#f59e0b', undefined]);
  });

  it('labels alerts with direction, distance and the note cut to ten characters', () => {
    const lines = buildPriceLines(
      data({
        alerts: [
          alert(13.2, { note: '十二个字的提醒备注文字啊' }),
          alert(11, { condition: 'price_below' }),
          alert(20, { enabled: false }),
          alert(20, { condition: 'pct_above' }),
        ],
        precision: 3,
      }),
      yOf,
    );
    expect(lines.map(lineText)).toEqual(['🔔 ↑ 13.200 · +10.0% · 十二个字的提醒备注文…', '🔔 ↓ 11.000 · -8.3%']);
    expect(lines.map((l) => l.color)).toEqual(['#089981', '#f23645']);
  });

  it('draws the position line first and leaves out prices without a coordinate or hidden kinds', () => {
    const position = { symbol: 's', cost_price: 10, quantity: 0, note: '', updated_at: 0 };
    const lines = buildPriceLines(data({ position, alerts: [alert(12), alert(99)] }), (p) => (p === 99 ? null : yOf(p)));
    expect(lines.map((l) => l.kind)).toEqual(['position', 'alert_above']);
    expect(buildPriceLines(data({ position, alerts: [alert(12)], showAlertLines: false, showPositionLine: false }), yOf)).toEqual([]);
  });
});

describe('off-screen pills', () => {
  it('turns six alerts above the range into four pills, the lowest price first', () => {
    const lines = buildPriceLines(data({ alerts: [45, 50, 42, 60, 55, 48].map((p) => alert(p)) }), yOf);
    const layout = layoutPriceLines(lines, 400);
    expect(layout.drawn).toEqual([]);
    expect(layout.above.map((l) => l.price)).toEqual([42, 45, 48, 50]);
  });

  it('draws lines on the pane or just outside it, and pills only beyond 10 px above and 14 px below', () => {
    const lines = buildPriceLines(data({ alerts: [39, 20, 2, 40.9, 41.1, -1.3, -1.5].map((p) => alert(p)) }), yOf);
    const layout = layoutPriceLines(lines, 400);
    expect(layout.drawn.map((l) => l.price)).toEqual([39, 20, 2, 40.9, -1.3]);
    expect(layout.above.map((l) => l.price)).toEqual([41.1]);
    expect(layout.below.map((l) => l.price)).toEqual([-1.5]);
  });

  it('stacks the pills below the pane highest price first', () => {
    const lines = buildPriceLines(data({ alerts: [-5, -2, -9, -3, -4].map((p) => alert(p, { condition: 'price_below' })) }), yOf);
    expect(layoutPriceLines(lines, 400).below.map((l) => l.price)).toEqual([-2, -3, -4, -5]);
  });
});
