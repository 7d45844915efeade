import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FAVORITE_TIMEFRAMES,
  filterTimeframeGroups,
  loadFavoriteTimeframes,
  saveFavoriteTimeframes,
  togglePinned,
  toolbarTimeframes,
} from './timeframes';

const KEY = 'tamsek_favorite_timeframes';
const memory = (value: string | null) => {
  const data = new Map<string, string>();
  if (value !== null) data.set(KEY, value);
  return { data, getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
};
const ids = (text: string) => filterTimeframeGroups(text).flatMap((g) => g.items.map((t) => t.id));

describe('pinned timeframes', () => {
  it.each([
    ['absent', null, DEFAULT_FAVORITE_TIMEFRAMES],
    ['not JSON', '{oops', DEFAULT_FAVORITE_TIMEFRAMES],
    ['not a list', '{"a":1}', DEFAULT_FAVORITE_TIMEFRAMES],
    ['a bare string', '"1d"', DEFAULT_FAVORITE_TIMEFRAMES],
    ['only unknown ids', '["7m",3,null]', DEFAULT_FAVORITE_TIMEFRAMES],
    ['an empty list', '[]', DEFAULT_FAVORITE_TIMEFRAMES],
    ['known ids in stored order', '["1w","5m"]', ['1w', '5m']],
    ['unknown and repeated ids dropped', '["x","2h",2,"2h","1M"]', ['2h', '1M']],
  ])('%s', (_, stored, expected) => {
    expect(loadFavoriteTimeframes(memory(stored))).toEqual(expected);
  });

  it('reads the defaults when storage itself fails, and a failed write is ignored', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(loadFavoriteTimeframes(broken)).toEqual(DEFAULT_FAVORITE_TIMEFRAMES);
    expect(() => saveFavoriteTimeframes(['1d'], broken)).not.toThrow();
    const ok = memory(null);
    saveFavoriteTimeframes(['1d', '1w'], ok);
    expect(ok.data.get(KEY)).toBe('["1d","1w"]');
  });

  it('pins in menu order and never unpins the last one', () => {
    expect(togglePinned(['5m', '1d'], '2h')).toEqual(['5m', '2h', '1d']);
    expect(togglePinned(['1d', '5m'], '12M')).toEqual(['5m', '1d', '12M']);
    expect(togglePinned(['5m', '1d'], '5m')).toEqual(['1d']);
    expect(togglePinned(['1d'], '1d')).toEqual(['1d']);
  });

  it('shows the current timeframe after the pinned ones when it is not pinned', () => {
    expect(toolbarTimeframes(['5m', '1d'], '45m')).toEqual(['5m', '1d', '45m']);
    expect(toolbarTimeframes(['5m', '1d'], '1d')).toEqual(['5m', '1d']);
  });
});

describe('timeframe search', () => {
  it.each([
    ['120m', ['2h']],
    ['2h', ['2h']],
    ['  2H ', ['2h']],
    ['1D', ['1d']],
    ['半年', ['6M']],
    ['小时', ['60m', '2h', '3h', '4h']],
    ['60分', ['60m']],
    ['1y', ['12M']],
    ['zz', []],
  ])('"%s"', (text, expected) => {
    expect(ids(text)).toEqual(expected);
  });

  it('keeps every group for an empty text and drops the groups left empty', () => {
    expect(filterTimeframeGroups('').map((g) => g.items.length)).toEqual([8, 4, 6]);
    expect(filterTimeframeGroups('week').map((g) => g.title)).toEqual(['天']);
  });
});
