import { describe, expect, it } from 'vitest';
import { readParam, readParams } from './paramForm';

describe('reading parameter fields', () => {
  it.each([
    ['period', '0', 14, 1],
    ['period', '900', 14, 500],
    ['period', '2.7', 14, 2],
    ['period', ' 21days', 14, 21],
    ['period', 'abc', 14, 14],
    ['period', '', 14, 14],
    ['offset', '1.7', 0.85, 1],
    ['offset', '0.3x', 0.85, 0.3],
    ['offset', '-2', 0.85, 0],
    ['mult', '.5', 2, 0.5],
    ['step', '0.001', 0.02, 0.005],
    ['volMode', '2', 0, 2],
    ['unknownKey', '-5', 3, 0],
    ['unknownKey', '1e9', 3, 1],
  ])('%s "%s" (was %d) -> %d', (key, text, current, expected) => {
    expect(readParam(key, text, current)).toBe(expected);
  });

  it('reads every parameter of the instance in order, falling back to the current value', () => {
    const out = readParams({ window: 9, offset: 0.85, sigma: 6 }, { offset: '1.7', window: '1' });
    expect(Object.entries(out)).toEqual([
      ['window', 2],
      ['offset', 1],
      ['sigma', 6],
    ]);
  });
});
