import { describe, expect, it } from 'vitest';
import { TIMEFRAMES, TIMEFRAME_BY_ID, upDownColors } from '../constants';
import { indicatorInstanceId, makeId } from './ids';

describe('ids', () => {
  it.each([
    ['drw_', /^drw_1700000000000_[0-9a-z]{6}$/],
    ['pine_', /^pine_1700000000000_[0-9a-z]{4}$/],
    ['ov_', /^ov_1700000000000_[0-9a-z]{4}$/],
    ['alt_', /^alt_1700000000000_[0-9a-z]{4}$/],
    ['lay_', /^lay_1700000000000_[0-9a-z]{4}$/],
  ] as const)('%s ids', (prefix, pattern) => {
    for (const r of [0, 0.5, 0.999999]) expect(makeId(prefix, 1_700_000_000_000, () => r)).toMatch(pattern);
  });

  it('indicator instances carry their kind', () => {
    expect(indicatorInstanceId('MACD', 5)).toBe('ind_MACD_5');
  });
});

describe('constants', () => {
  it('has 18 distinct timeframes, one per id', () => {
    expect(TIMEFRAMES).toHaveLength(18);
    expect(TIMEFRAME_BY_ID.size).toBe(18);
    expect(TIMEFRAME_BY_ID.get('1M')?.barLabel).toBe('月');
  });

  it.each([
    ['intl', '#089981', '#f23645'],
    ['cn', '#f23645', '#089981'],
    ['other', '#089981', '#f23645'],
  ])('%s colours', (scheme, upColor, downColor) => {
    expect(upDownColors(scheme)).toEqual({ upColor, downColor });
  });
});
