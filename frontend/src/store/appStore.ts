import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { bridge as hostBridge, type Bridge } from '../bridge/commands';
import { playAlertChime } from '../audio/alertChime';
import { createBrowserPineRunner } from '../pine/browserPineRunner';
import type { PineRunner } from '../pine/pineTypes';
import { createAlertSlice, type AlertSlice } from './alertSlice';
import { createChartGuard } from './chartGuard';
import { createDrawingSlice, type DrawingSlice } from './drawingSlice';
import { createIndicatorSlice, type IndicatorSlice } from './indicatorSlice';
import { createMarketDataSlice, type MarketDataSlice } from './marketDataSlice';
import { createPineSlice, type PineSlice } from './pineSlice';
import { holdNotices, type HeldNotices } from './heldNotices';
import { createSessionSlice, type SessionSlice } from './sessionSlice';
import type { StoreDeps } from './storeKit';

export type AppStore = SessionSlice & MarketDataSlice & IndicatorSlice & PineSlice & DrawingSlice & AlertSlice;

export interface AppStoreOptions {
  bridge?: Bridge;
  chime?: () => void;
  now?: () => number;
  random?: () => number;
  pineRunner?: PineRunner | null;
}

export type AppStoreApi = StoreApi<AppStore> & { deps: StoreDeps };

// Longest a context change keeps its own changes off the page while its bars are asked.
const SWITCH_HOLD_MS = 50;

export function createAppStore(options: AppStoreOptions = {}): AppStoreApi {
  let deps!: StoreDeps;
  let held: HeldNotices | null = null;
  const store = createStore<AppStore>()((set, get) => {
    deps = {
      bridge: options.bridge ?? hostBridge,
      guard: createChartGuard(get),
      pine: { runner: options.pineRunner ?? null },
      chime: options.chime ?? playAlertChime,
      now: options.now ?? Date.now,
      random: options.random ?? Math.random,
      // The store is made below.
      notices: { hold: () => held?.hold(), end: () => held?.end() },
    };
    return {
      ...createSessionSlice(set, get, deps),
      ...createMarketDataSlice(set, get, deps),
      ...createIndicatorSlice(set, get, deps),
      ...createPineSlice(set, get, deps),
      ...createDrawingSlice(set, get, deps),
      ...createAlertSlice(set, get, deps),
    };
  });
  held = holdNotices(store, SWITCH_HOLD_MS);
  return Object.assign(store, { deps });
}

export const appStore = createAppStore({ pineRunner: createBrowserPineRunner(hostBridge) });

export function useAppStore<T>(selector: (s: AppStore) => T): T {
  return useStore(appStore, selector);
}
