import type { StoreApi } from 'zustand';
import type { Bridge } from '../bridge/commands';
import type { PineRunner } from '../pine/pineTypes';
import type { AppStore } from './appStore';
import type { ChartGuard } from './chartGuard';
import type { HeldNotices } from './heldNotices';

export type SetState = StoreApi<AppStore>['setState'];
export type GetState = () => AppStore;

export interface StoreDeps {
  bridge: Bridge;
  guard: ChartGuard;
  // The Pine runner, once the page has one.
  pine: { runner: PineRunner | null };
  chime: () => void;
  now: () => number;
  random: () => number;
  // Held from a chart context change until its bars are stored.
  notices: HeldNotices;
}

export type SliceCreator<T> = (set: SetState, get: GetState, deps: StoreDeps) => T;

// Sends a write without waiting; a failed write leaves what the page already shows.
export function writeQuietly(p: Promise<unknown>): void {
  p.catch(() => {});
}

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

// Everything derived from the bars, after the bars or the replay cut-off changed; the
// indicators are left out when they came with the bars.
export function recomputeFromBars(get: GetState, indicators = true): void {
  const s = get();
  if (indicators) void s.recomputeIndicators();
  void s.recomputeDrawingAnalytics();
  void s.recomputeTransformedCandles();
  if (s.mountedScripts.length > 0) void s.rerunMountedScripts();
}
