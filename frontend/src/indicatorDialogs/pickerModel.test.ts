import { describe, expect, it } from 'vitest';
import type { PineScriptRecord } from '../types';
import { SORTED_BUILTINS, builtinMatches, isStrategySource, loadFavoriteIndicators, scriptMatches, technicalsList, toggleFavorite } from './pickerModel';

const order = (kind: string) => SORTED_BUILTINS.findIndex((e) => e.kind === kind);
const script = (id: string, name: string, source: string): PineScriptRecord => ({ id, name, source, enabled: true, params: {}, updated_at: 0 });

describe('indicator picker lists', () => {
  it('sorts the 56 built-ins by English name without regard to letter case', () => {
    expect(SORTED_BUILTINS).toHaveLength(56);
    expect(order('KAMA')).toBeLessThan(order('KDJ'));
    expect(order('TEMA')).toBeLessThan(order('TRIX'));
    expect(order('AD')).toBeLessThan(order('ALMA'));
  });

  it('finds "macd" by kind, description and script source in any case', () => {
    expect(SORTED_BUILTINS.filter((e) => builtinMatches(e, 'macd')).map((e) => e.kind)).toEqual(['MACD', 'PPO']);
    const scripts = [script('a', 'x', 'plot(ta.MACD(close))'), script('b', 'My macd', 'plot(close)'), script('c', 'y', 'plot(close)')];
    expect(scripts.filter((s) => scriptMatches(s, 'macd')).map((s) => s.id)).toEqual(['a', 'b']);
  });

  it('lists profiles by category or volume tag and patterns by tag', () => {
    const profiles = technicalsList('profiles').map((e) => e.kind);
    expect(profiles).toContain('VWMA');
    expect(profiles).toContain('VR');
    expect(
      profiles.every(
        (k) => SORTED_BUILTINS.find((e) => e.kind === k)!.category === 'volume_fund' || SORTED_BUILTINS.find((e) => e.kind === k)!.tags.includes('volume'),
      ),
    ).toBe(true);
    expect(
      technicalsList('patterns')
        .map((e) => e.kind)
        .sort(),
    ).toEqual(['AUTO_FIB', 'AUTO_TREND', 'PIVOT', 'ZIGZAG']);
  });

  it.each([
    ['strategy("x")', true],
    ['//@version=5\nSTRATEGY ( "x", overlay=true)', true],
    ['indicator("strategy")', false],
    ['mystrategy("x")', false],
    ['strategy.entry("L", strategy.long)', false],
  ])('%j is a strategy: %s', (source, expected) => {
    expect(isStrategySource(source)).toBe(expected);
  });
});

describe('favourite indicators', () => {
  const from = (value: string | null) => ({ getItem: () => value, setItem: () => {} });
  it.each([
    [null, []],
    ['not json', []],
    ['{"builtin:MA":1}', []],
    ['["builtin:MA",3,null,"pine:p_1"]', ['builtin:MA', 'pine:p_1']],
  ])('%j', (stored, expected) => {
    expect(loadFavoriteIndicators(from(stored))).toEqual(expected);
  });

  it('appends a new key and removes a set one', () => {
    expect(toggleFavorite(['builtin:MA'], 'pine:x')).toEqual(['builtin:MA', 'pine:x']);
    expect(toggleFavorite(['builtin:MA', 'pine:x'], 'builtin:MA')).toEqual(['pine:x']);
  });
});
