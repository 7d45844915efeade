// What the indicator picker lists: the built-in kinds in display order, the user's saved
// scripts, the two chart switches, the search over all of them and the favourites kept in
// the page's local storage.

import { LOCAL_STORAGE_KEYS } from '../constants';
import { pageStorage, readJson, writeJson, type KeyValueStore } from '../lib/localStore';
import type { PineScriptRecord } from '../types';
import { INDICATOR_CATALOG, type IndicatorCatalogEntry } from '../indicators/catalog';

export type PickerSection = 'favorites' | 'my_scripts' | 'purchased' | 'technicals' | 'financials';
export type TechnicalsTab = 'indicators' | 'strategies' | 'profiles' | 'patterns' | 'options';

const collator = new Intl.Collator('zh-CN', { sensitivity: 'base' });

// Sorted by English name without regard to letter case.
export const SORTED_BUILTINS: readonly IndicatorCatalogEntry[] = [...INDICATOR_CATALOG].sort((a, b) => collator.compare(a.enName, b.enName));

export const BETA_KINDS: ReadonlySet<string> = new Set(['AUTO_FIB', 'AUTO_TREND']);

export const isStrategySource = (source: string): boolean => /\bstrategy\s*\(/i.test(source);

export interface SwitchRow {
  id: 'events' | 'volume';
  name: string;
  enName: string;
  desc: string;
}

export const SWITCH_ROWS: readonly SwitchRow[] = [
  { id: 'events', name: 'E/D 财报与分红事件标', enName: 'Earnings & Dividends', desc: '在主图底部显示公司财报发布与分红除权除息徽标' },
  { id: 'volume', name: '主图成交量叠加', enName: 'Main Pane Volume', desc: '在 K 线主图底部叠加显示红绿成交量柱状图' },
];

export const queryOf = (text: string): string => text.trim().toLowerCase();

const has = (q: string, ...fields: string[]) => fields.some((f) => f.toLowerCase().includes(q));

export const builtinMatches = (e: IndicatorCatalogEntry, q: string): boolean => has(q, e.name, e.enName, e.kind, e.desc);
export const scriptMatches = (s: PineScriptRecord, q: string): boolean => has(q, s.name, s.source);
export const switchMatches = (r: SwitchRow, q: string): boolean => has(q, r.name, r.enName, r.desc);

export function technicalsList(tab: TechnicalsTab): readonly IndicatorCatalogEntry[] {
  switch (tab) {
    case 'indicators':
      return SORTED_BUILTINS;
    case 'profiles':
      return SORTED_BUILTINS.filter((e) => e.category === 'volume_fund' || e.tags.includes('volume'));
    case 'patterns':
      return SORTED_BUILTINS.filter((e) => e.tags.includes('pattern'));
    default:
      return [];
  }
}

// Favourites: "builtin:" + kind or "pine:" + script id, in the order they were starred.
export const builtinKey = (kind: string): string => `builtin:${kind}`;
export const scriptKey = (id: string): string => `pine:${id}`;

export function loadFavoriteIndicators(store: KeyValueStore | null = pageStorage()): string[] {
  const parsed = readJson(LOCAL_STORAGE_KEYS.favoriteIndicators, store);
  return Array.isArray(parsed) ? parsed.filter((k): k is string => typeof k === 'string') : [];
}

// A failed write is ignored; the dialog's list still changes.
export function saveFavoriteIndicators(keys: readonly string[], store: KeyValueStore | null = pageStorage()): void {
  writeJson(LOCAL_STORAGE_KEYS.favoriteIndicators, keys, store);
}

export const toggleFavorite = (keys: readonly string[], key: string): string[] => (keys.includes(key) ? keys.filter((k) => k !== key) : [...keys, key]);
