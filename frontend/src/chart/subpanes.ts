// Heights of the chart's sub-panes: shares of the chart height by sub-pane key ("ind:{id}",
// "pine:{id}"), kept in local storage and turned into the panes' stretch factors.

import { LOCAL_STORAGE_KEYS } from '../constants';

export type Fractions = Record<string, number>;

export const DEFAULT_SHARE = 0.18;
export const SUBPANES_CAP = 0.72;
export const MAIN_MIN_SHARE = 0.2;

const usable = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0.03 && v < 0.8;

export function loadFractions(storage: Pick<Storage, 'getItem'> | null = safeStorage()): Fractions {
  try {
    const raw = storage?.getItem(LOCAL_STORAGE_KEYS.subpaneFractions);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Fractions = {};
    for (const [k, v] of Object.entries(parsed)) if (usable(v)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

export function saveFractions(fractions: Fractions, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  const rounded: Fractions = {};
  for (const [k, v] of Object.entries(fractions)) rounded[k] = Math.round(v * 10_000) / 10_000;
  try {
    storage?.setItem(LOCAL_STORAGE_KEYS.subpaneFractions, JSON.stringify(rounded));
  } catch {
    /* a full or refused storage keeps the shares for this session only */
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

// Stretch factors for the panes ("main" first, then the sub-pane keys), or null when the
// chart has a single pane.
export function stretchFactors(keys: readonly string[], fractions: Fractions): number[] {
  if (keys.length < 2) return [1000];
  let shares = keys.slice(1).map((k) => fractions[k] ?? DEFAULT_SHARE);
  const sum = shares.reduce((a, b) => a + b, 0);
  if (sum > SUBPANES_CAP) shares = shares.map((s) => (s * SUBPANES_CAP) / sum);
  const main = Math.max(MAIN_MIN_SHARE, 1 - shares.reduce((a, b) => a + b, 0));
  return [main, ...shares].map((s) => s * 1000);
}

// The shares the user left after dragging pane borders; null when nothing changed.
export function capturedFractions(keys: readonly string[], factors: readonly number[], fractions: Fractions): Fractions | null {
  if (keys.length < 2 || factors.length !== keys.length) return null;
  const total = factors.reduce((a, b) => a + b, 0);
  if (!(total > 0) || !Number.isFinite(total)) return null;
  let changed = false;
  const next = { ...fractions };
  for (let i = 1; i < keys.length; i++) {
    const share = factors[i] / total;
    if (!usable(share)) continue;
    if (Math.abs(share - (fractions[keys[i]] ?? -1)) > 0.0001) {
      next[keys[i]] = share;
      changed = true;
    }
  }
  return changed ? next : null;
}
