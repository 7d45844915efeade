import { describe, expect, it } from 'vitest';
import { positionTexts } from './rowText';

const pos = (cost_price: number, quantity = 0) => ({ symbol: 'A', cost_price, quantity, note: '', updated_at: 0 });

describe('position line', () => {
  it.each([
    ['no quantity', pos(10), 11, '持仓 10.00', '+10.00%', true],
    ['a quantity and a small loss', pos(10, 300), 8.5, '持仓 10.00 × 300', '-15.00% (-450)', false],
    ['a gain of at least ten thousand', pos(100, 1000), 112.5, '持仓 100.00 × 1000', '+12.50% (+1.25万)', true],
    ['unchanged', pos(5, 100), 5, '持仓 5.00 × 100', '+0.00% (+0)', true],
  ])('%s', (_, p, last, cost, gain, up) => {
    expect(positionTexts(p, last)).toEqual({ cost, gain: { text: gain, up } });
  });

  it('shows no gain without a last price', () => {
    expect(positionTexts(pos(10, 5), undefined)).toEqual({ cost: '持仓 10.00 × 5', gain: null });
    expect(positionTexts(pos(10, 5), 0).gain).toBeNull();
  });
});
