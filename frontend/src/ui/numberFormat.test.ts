import { describe, expect, it } from 'vitest';
import { amountText, chinaDate, fixed2, numberOf, signedPct, signedWanAmount } from './numberFormat';

describe('panel number texts', () => {
  it.each([
    [null, '--'],
    [undefined, '--'],
    [Number.NaN, '--'],
    [Number.POSITIVE_INFINITY, '--'],
    [0, '0.00'],
    [9999.994, '9999.99'],
    [12345, '1.23万'],
    [-12345, '-1.23万'],
    [100_000_000, '1.00亿'],
    [-2.5e9, '-25.00亿'],
  ])('amount %s -> %s', (v, text) => {
    expect(amountText(v)).toBe(text);
  });

  it('signed texts', () => {
    expect([signedPct(0), signedPct(1.234), signedPct(-0.5)]).toEqual(['+0.00%', '+1.23%', '-0.50%']);
    expect([signedWanAmount(9999.4), signedWanAmount(-350.6), signedWanAmount(12_345), signedWanAmount(-10_000)]).toEqual([
      '+9999',
      '-351',
      '+1.23万',
      '-1.00万',
    ]);
    expect([fixed2(1), fixed2(null)]).toEqual(['1.00', '--']);
  });

  it('China dates and numbers read from text', () => {
    expect(chinaDate(1_704_038_400)).toBe('2024-01-01'); // 2023-12-31 16:00 UTC
    expect(chinaDate(1_704_038_399)).toBe('2023-12-31');
    expect([numberOf('-3.5'), numberOf(' 12 '), numberOf('3.5亿'), numberOf(''), numberOf('Infinity')]).toEqual([-3.5, 12, null, null, null]);
  });
});
