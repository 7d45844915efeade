// Named groups and colour flags of the watchlist. They live in the page's local storage;
// the back end's flat list stays the one truth for which instruments are watched.

import { LOCAL_STORAGE_KEYS } from '../../constants';
import type { QuoteSnapshot, WatchlistItem } from '../../types';

export interface WatchlistGroup {
  id: string;
  name: string;
  codes: string[];
}

export interface WatchlistGroups {
  activeId: string;
  groups: WatchlistGroup[];
}

export type Flags = Readonly<Record<string, string>>;

export const DEFAULT_GROUP_ID = 'default';

export const FLAG_COLORS = [
  { id: 'red', color: '#f23645', label: '红色' },
  { id: 'blue', color: '#2962ff', label: '蓝色' },
  { id: 'green', color: '#22c55e', label: '绿色' },
  { id: 'orange', color: '#f59e0b', label: '橙色' },
  { id: 'purple', color: '#a855f7', label: '紫色' },
  { id: 'cyan', color: '#06b6d4', label: '青色' },
  { id: 'pink', color: '#ec4899', label: '粉色' },
] as const;

export type FlagColor = (typeof FLAG_COLORS)[number];

export const flagByColor = (color: string | undefined): FlagColor | undefined => (color === undefined ? undefined : FLAG_COLORS.find((f) => f.color === color));

export type SortMode = 'default' | 'pct_desc' | 'pct_asc' | 'price_desc';

export const SORT_MODES: readonly { id: SortMode; label: string }[] = [
  { id: 'default', label: '默认顺序' },
  { id: 'pct_desc', label: '涨幅从高到低' },
  { id: 'pct_asc', label: '跌幅从高到低' },
  { id: 'price_desc', label: '价格从高到低' },
];

export function nextSortMode(mode: SortMode): SortMode {
  const at = SORT_MODES.findIndex((m) => m.id === mode);
  return SORT_MODES[(at + 1) % SORT_MODES.length].id;
}

export const defaultGroups = (): WatchlistGroups => ({
  activeId: DEFAULT_GROUP_ID,
  groups: [{ id: DEFAULT_GROUP_ID, name: '自选表', codes: [] }],
});

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

const readJson = (storage: Storage, key: string): unknown => {
  try {
    const text = storage.getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
};

const isText = (v: unknown): v is string => typeof v === 'string';

// Stored groups; anything that is not a group with a text id and name is dropped, and so is
// every code that is not a text (and every repeat of one within a group).
export function loadGroups(storage: Storage): WatchlistGroups {
  const value = readJson(storage, LOCAL_STORAGE_KEYS.watchlists) as { activeId?: unknown; groups?: unknown } | null;
  const raw = value && typeof value === 'object' && Array.isArray(value.groups) ? value.groups : [];
  const ids = new Set<string>();
  const groups: WatchlistGroup[] = [];
  for (const g of raw as { id?: unknown; name?: unknown; codes?: unknown }[]) {
    if (!g || typeof g !== 'object' || !isText(g.id) || !isText(g.name) || ids.has(g.id)) continue;
    ids.add(g.id);
    const codes = Array.isArray(g.codes) ? [...new Set(g.codes.filter(isText))] : [];
    groups.push({ id: g.id, name: g.name, codes });
  }
  if (groups.length === 0) return defaultGroups();
  return { activeId: isText(value!.activeId) ? value!.activeId : groups[0].id, groups };
}

// Stored flags; a value is accepted only when it is one of the flag colours, since it
// becomes a fill colour in the page.
export function loadFlags(storage: Storage): Record<string, string> {
  const value = readJson(storage, LOCAL_STORAGE_KEYS.watchlistFlags);
  const flags: Record<string, string> = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return flags;
  for (const [code, color] of Object.entries(value as Record<string, unknown>)) {
    const flag = isText(color) ? flagByColor(color.toLowerCase()) : undefined;
    if (flag) flags[code] = flag.color;
  }
  return flags;
}

export function store(storage: Storage, key: string, value: unknown): void {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    /* a full or refused storage keeps the page's state only */
  }
}

export function activeGroup(state: WatchlistGroups): WatchlistGroup {
  return state.groups.find((g) => g.id === state.activeId) ?? state.groups[0];
}

// Groups keep only the watched codes, and watched codes no group holds join the active
// group. The same object when nothing changed.
export function reconcileGroups(state: WatchlistGroups, watched: readonly string[]): WatchlistGroups {
  const listed = new Set(watched);
  let changed = false;
  const held = new Set<string>();
  const groups = state.groups.map((g) => {
    const codes = g.codes.filter((c) => listed.has(c));
    for (const c of codes) held.add(c);
    if (codes.length === g.codes.length) return g;
    changed = true;
    return { ...g, codes };
  });
  const orphans = watched.filter((c) => !held.has(c));
  if (orphans.length > 0) {
    changed = true;
    const target = activeGroup({ ...state, groups }).id;
    const at = groups.findIndex((g) => g.id === target);
    groups[at] = { ...groups[at], codes: [...groups[at].codes, ...new Set(orphans)] };
  }
  return changed ? { ...state, groups } : state;
}

// Flags of codes no longer watched are dropped. The same object when nothing changed.
export function pruneFlags(flags: Flags, watched: readonly string[]): Flags {
  const listed = new Set(watched);
  const stale = Object.keys(flags).filter((c) => !listed.has(c));
  if (stale.length === 0) return flags;
  const next = { ...flags };
  for (const c of stale) delete next[c];
  return next;
}

export function createGroup(state: WatchlistGroups, name: string, now: number): WatchlistGroups {
  const trimmed = name.trim();
  if (!trimmed) return state;
  let id = `wl_${now}`;
  for (let n = now + 1; state.groups.some((g) => g.id === id); n++) id = `wl_${n}`;
  return { activeId: id, groups: [...state.groups, { id, name: trimmed, codes: [] }] };
}

// The group's codes join the first remaining group; when it was active that group becomes
// active. "default" stays.
export function deleteGroup(state: WatchlistGroups, id: string): WatchlistGroups {
  const gone = state.groups.find((g) => g.id === id);
  if (!gone || id === DEFAULT_GROUP_ID || state.groups.length < 2) return state;
  const groups = state.groups.filter((g) => g.id !== id);
  if (gone.codes.length > 0) {
    const first = groups[0];
    groups[0] = { ...first, codes: [...first.codes, ...gone.codes.filter((c) => !first.codes.includes(c))] };
  }
  const wasActive = activeGroup(state).id === id;
  return { activeId: wasActive ? groups[0].id : state.activeId, groups };
}

// Moves a code out of the active group into another one (once).
export function moveCode(state: WatchlistGroups, code: string, toId: string): WatchlistGroups {
  const from = activeGroup(state).id;
  if (from === toId || !state.groups.some((g) => g.id === toId)) return state;
  return {
    ...state,
    groups: state.groups.map((g) => {
      if (g.id === from) return { ...g, codes: g.codes.filter((c) => c !== code) };
      if (g.id === toId && !g.codes.includes(code)) return { ...g, codes: [...g.codes, code] };
      return g;
    }),
  };
}

// Removes a code from the active group; `unwatch` tells whether no other group holds it, so
// that it leaves the flat list too.
export function removeFromActive(state: WatchlistGroups, code: string): { state: WatchlistGroups; unwatch: boolean } {
  const from = activeGroup(state).id;
  const groups = state.groups.map((g) => (g.id === from ? { ...g, codes: g.codes.filter((c) => c !== code) } : g));
  const unwatch = !groups.some((g) => g.codes.includes(code));
  return { state: { ...state, groups }, unwatch };
}

export function setFlag(flags: Flags, code: string, color: string): Flags {
  const next = { ...flags };
  if (next[code] === color) delete next[code];
  else next[code] = color;
  return next;
}

const pctOf = (q: QuoteSnapshot | undefined, missing: number) => (q && Number.isFinite(q.price_change_ratio_pct) ? q.price_change_ratio_pct : missing);
const priceOf = (q: QuoteSnapshot | undefined) => (q && Number.isFinite(q.last_price) ? q.last_price : 0);

// The rows of a group: its watched items in order, filtered by flag, sorted by mode.
export function groupView(
  group: WatchlistGroup,
  byCode: ReadonlyMap<string, WatchlistItem>,
  flags: Flags,
  filter: string | null,
  sort: SortMode,
  snapshots: Readonly<Record<string, QuoteSnapshot>>,
): WatchlistItem[] {
  let items = group.codes.map((c) => byCode.get(c)).filter((i): i is WatchlistItem => i !== undefined);
  if (filter) items = items.filter((i) => flags[i.thscode] === filter);
  const key: Record<SortMode, ((i: WatchlistItem) => number) | null> = {
    default: null,
    pct_desc: (i) => -pctOf(snapshots[i.thscode], -999),
    pct_asc: (i) => pctOf(snapshots[i.thscode], 999),
    price_desc: (i) => -priceOf(snapshots[i.thscode]),
  };
  const k = key[sort];
  return k ? [...items].sort((a, b) => k(a) - k(b)) : items;
}
