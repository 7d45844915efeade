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

export function createAppStore(options: AppStoreOptions = {}): AppStoreApi {
  let deps!: StoreDeps;
  const store = createStore<AppStore>()((set, get) => {
    deps = {
      bridge: options.bridge ?? hostBridge,
      guard: createChartGuard(get),
      pine: { runner: options.pineRunner ?? null },
      chime: options.chime ?? playAlertChime,
      now: options.now ?? Date.now,
      random: options.random ?? Math.random,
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
  return Object.assign(store, { deps });
}

export const appStore = createAppStore({ pineRunner: createBrowserPineRunner(hostBridge) });

export function useAppStore<T>(selector: (s: AppStore) => T): T {
  return useStore(appStore, selector);
}
