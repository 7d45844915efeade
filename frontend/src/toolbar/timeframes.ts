// Pinned timeframes of the toolbar (kept in the page's local storage) and the timeframe
// search of its panel.

import { pageStorage, readJson, writeJson, type KeyValueStore } from '../lib/localStore';
import { LOCAL_STORAGE_KEYS, TIMEFRAME_BY_ID, TIMEFRAME_GROUPS, TIMEFRAMES, type TimeframeGroup } from '../constants';

export const DEFAULT_FAVORITE_TIMEFRAMES: readonly string[] = ['5m', '30m', '1d', '1w', '1M', '12M'];

const KEY = LOCAL_STORAGE_KEYS.favoriteTimeframes;
const ORDER = new Map(TIMEFRAMES.map((t, i) => [t.id, i]));

// Absent, unparsable, not a list or nothing known left: the defaults. Unknown and repeated
// ids are dropped; the rest keep their stored order.
export function loadFavoriteTimeframes(store: KeyValueStore | null = pageStorage()): string[] {
  const parsed = readJson(KEY, store);
  if (!Array.isArray(parsed)) return [...DEFAULT_FAVORITE_TIMEFRAMES];
  const known = [...new Set(parsed.filter((id): id is string => typeof id === 'string' && TIMEFRAME_BY_ID.has(id)))];
  return known.length > 0 ? known : [...DEFAULT_FAVORITE_TIMEFRAMES];
}

export function saveFavoriteTimeframes(ids: readonly string[], store: KeyValueStore | null = pageStorage()): void {
  writeJson(KEY, ids, store);
}

// Unpinning never removes the last pinned timeframe; pinning re-sorts into menu order.
export function togglePinned(pinned: readonly string[], id: string): string[] {
  if (pinned.includes(id)) return pinned.length > 1 ? pinned.filter((p) => p !== id) : [...pinned];
  return [...pinned, id].sort((a, b) => (ORDER.get(a) ?? 0) - (ORDER.get(b) ?? 0));
}

// The toolbar's buttons: the pinned timeframes, then the current one when it is not pinned.
export function toolbarTimeframes(pinned: readonly string[], current: string): string[] {
  return pinned.includes(current) || !TIMEFRAME_BY_ID.has(current) ? [...pinned] : [...pinned, current];
}

// The groups whose timeframes match the text by id, label or alias; empty groups dropped.
export function filterTimeframeGroups(text: string): TimeframeGroup[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...TIMEFRAME_GROUPS];
  const hit = (s: string) => s.toLowerCase().includes(q);
  return TIMEFRAME_GROUPS.map((g) => ({
    title: g.title,
    items: g.items.filter((t) => hit(t.id) || hit(t.label) || t.aliases.some(hit)),
  })).filter((g) => g.items.length > 0);
}
