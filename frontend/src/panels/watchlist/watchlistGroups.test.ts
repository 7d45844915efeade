import { describe, expect, it } from 'vitest';
import type { QuoteSnapshot, WatchlistItem } from '../../types';
import {
  createGroup,
  defaultGroups,
  deleteGroup,
  groupView,
  loadFlags,
  loadGroups,
  moveCode,
  nextSortMode,
  pruneFlags,
  reconcileGroups,
  removeFromActive,
  setFlag,
  type WatchlistGroups,
} from './watchlistGroups';

const memory = (entries: Record<string, string> = {}) => {
  const m = new Map(Object.entries(entries));
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v) };
};
const groupsKey = 'quorvel_watchlists_v1';
const flagsKey = 'quorvel_watchlist_flags_v1';

const two = (): WatchlistGroups => ({
  activeId: 'wl_1',
  groups: [
    { id: 'default', name: '自选表', codes: ['A', 'B'] },
    { id: 'wl_1', name: '科技', codes: ['C', 'B'] },
  ],
});

describe('stored groups and flags', () => {
  it.each([
    ['nothing stored', undefined],
    ['text that is not JSON', '{oops'],
    ['no groups', '{"activeId":"x","groups":[]}'],
    ['groups that are not groups', '{"groups":[1,"x",{"id":3,"name":"n"},{"id":"a"}]}'],
  ])('%s gives the default group', (_, text) => {
    expect(loadGroups(memory(text === undefined ? {} : { [groupsKey]: text }))).toEqual(defaultGroups());
  });

  it('keeps valid groups, drops codes that are not texts and repeats', () => {
    const text = JSON.stringify({
      activeId: 'wl_2',
      groups: [
        { id: 'default', name: '自选表', codes: ['A', 5, 'A', null] },
        { id: 'wl_2', name: '<b>x</b>' },
      ],
    });
    expect(loadGroups(memory({ [groupsKey]: text }))).toEqual({
      activeId: 'wl_2',
      groups: [
        { id: 'default', name: '自选表', codes: ['A'] },
        { id: 'wl_2', name: '<b>x</b>', codes: [] },
      ],
    });
  });

  it('accepts only the flag colours as flag values', () => {
    const text = JSON.stringify({
      A: '#F23645',
      B: 'red; background: url(//x)',
      C: '#22c55e',
      D: 7,
      E: 'url(javascript:alert(1))',
    });
    expect(loadFlags(memory({ [flagsKey]: text }))).toEqual({ A: '#f23645', C: '#22c55e' });
    expect(loadFlags(memory({ [flagsKey]: '["#f23645"]' }))).toEqual({});
    expect(loadFlags(memory({ [flagsKey]: 'null' }))).toEqual({});
  });
});

describe('reconciling with the flat list', () => {
  it('drops unwatched codes and appends new ones to the active group in list order', () => {
    const next = reconcileGroups(two(), ['E', 'B', 'C', 'D']);
    expect(next.groups.map((g) => g.codes)).toEqual([['B'], ['C', 'B', 'E', 'D']]);
  });

  it('leaves the same object when nothing changed', () => {
    const state = two();
    expect(reconcileGroups(state, ['A', 'B', 'C'])).toBe(state);
  });

  it('falls back to the first group when the active id is unknown', () => {
    const next = reconcileGroups({ ...two(), activeId: 'gone' }, ['A', 'B', 'C', 'Z']);
    expect(next.groups[0].codes).toEqual(['A', 'B', 'Z']);
  });

  it('prunes flags of codes no longer watched', () => {
    const flags = { A: '#f23645', X: '#2962ff' };
    expect(pruneFlags(flags, ['A', 'B'])).toEqual({ A: '#f23645' });
    expect(pruneFlags({ A: '#f23645' }, ['A'])).toEqual({ A: '#f23645' });
    const same = { A: '#f23645' };
    expect(pruneFlags(same, ['A', 'B'])).toBe(same);
  });
});

describe('group actions', () => {
  it('creates a trimmed named group and makes it active; blank names add nothing', () => {
    const state = defaultGroups();
    expect(createGroup(state, '   ', 5)).toBe(state);
    const next = createGroup(state, '  港股  ', 1_700_000_000_000);
    expect(next.activeId).toBe('wl_1700000000000');
    expect(next.groups[1]).toEqual({ id: 'wl_1700000000000', name: '港股', codes: [] });
    expect(createGroup(next, '美股', 1_700_000_000_000).activeId).toBe('wl_1700000000001');
  });

  it('deleting the active group moves its codes once to the first group, which becomes active', () => {
    const next = deleteGroup(two(), 'wl_1');
    expect(next).toEqual({ activeId: 'default', groups: [{ id: 'default', name: '自选表', codes: ['A', 'B', 'C'] }] });
  });

  it('deleting another group keeps the active one; "default" is never deleted', () => {
    const state: WatchlistGroups = { ...two(), activeId: 'default' };
    expect(deleteGroup(state, 'wl_1').activeId).toBe('default');
    expect(deleteGroup(state, 'default')).toBe(state);
  });

  it('moves a code out of the active group without duplicating it', () => {
    expect(moveCode(two(), 'C', 'default').groups.map((g) => g.codes)).toEqual([['A', 'B', 'C'], ['B']]);
    expect(moveCode(two(), 'B', 'default').groups.map((g) => g.codes)).toEqual([['A', 'B'], ['C']]);
  });

  it('removing a code another group holds keeps it watched', () => {
    expect(removeFromActive(two(), 'B').unwatch).toBe(false);
    const { state, unwatch } = removeFromActive(two(), 'C');
    expect(unwatch).toBe(true);
    expect(state.groups[1].codes).toEqual(['B']);
  });

  it('choosing the current flag colour removes it', () => {
    expect(setFlag({}, 'A', '#f23645')).toEqual({ A: '#f23645' });
    expect(setFlag({ A: '#f23645' }, 'A', '#2962ff')).toEqual({ A: '#2962ff' });
    expect(setFlag({ A: '#f23645' }, 'A', '#f23645')).toEqual({});
  });
});

describe('the view of a group', () => {
  const item = (c: string): WatchlistItem => ({ thscode: c, ticker: c, name: c, exchange: 'X', asset_type: 'a' });
  const byCode = new Map(['A', 'B', 'C', 'D'].map((c) => [c, item(c)]));
  const quote = (pct: number, price: number) => ({ price_change_ratio_pct: pct, last_price: price }) as QuoteSnapshot;
  const snapshots = { A: quote(1, 10), B: quote(-2, 30), D: quote(5, 20) };
  const group = { id: 'g', name: 'g', codes: ['A', 'B', 'C', 'D', 'GONE'] };
  const view = (sort: Parameters<typeof groupView>[4], filter: string | null = null, flags = {}) =>
    groupView(group, byCode, flags, filter, sort, snapshots).map((i) => i.thscode);

  it.each([
    ['default', ['A', 'B', 'C', 'D']],
    ['pct_desc', ['D', 'A', 'B', 'C']],
    ['pct_asc', ['B', 'A', 'D', 'C']],
    ['price_desc', ['B', 'D', 'A', 'C']],
  ] as const)('sorted by %s (no quote last)', (mode, expected) => {
    expect(view(mode)).toEqual(expected);
  });

  it('filters by flag colour', () => {
    expect(view('default', '#2962ff', { A: '#2962ff', B: '#f23645', D: '#2962ff' })).toEqual(['A', 'D']);
  });

  it('sort modes cycle in order', () => {
    expect([nextSortMode('default'), nextSortMode('pct_desc'), nextSortMode('pct_asc'), nextSortMode('price_desc')]).toEqual([
      'pct_desc',
      'pct_asc',
      'price_desc',
      'default',
    ]);
  });
});
