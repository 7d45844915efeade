import { upDownColors } from '../constants';
import { INDICATOR_BY_KIND, PAGE_DRAWN_KINDS } from '../indicators/catalog';
import { indicatorInstanceId } from '../lib/ids';
import type { IndicatorInstance, IndicatorResult } from '../types';
import { chartContextOf, contextKey, replayCutoff } from './chartGuard';
import type { SliceCreator } from './storeKit';

export interface IndicatorState {
  showVolume: boolean;
  showEvents: boolean;
  indicators: IndicatorInstance[];
  computedIndicators: Record<string, IndicatorResult>;
  // The chart context the results were computed for: the chart draws them only over bars
  // of that context.
  computedIndicatorsContext: string;
  editingIndicatorId: string | null;
}

export interface IndicatorActions {
  toggleVolume(): void;
  toggleEvents(): void;
  addBuiltInIndicator(kind: string): void;
  toggleIndicator(id: string): void;
  updateIndicatorParams(id: string, params: Record<string, number>): void;
  setEditingIndicatorId(id: string | null): void;
  removeIndicator(id: string): void;
  removeAllIndicators(): void;
  recomputeIndicators(): Promise<void>;
}

export type IndicatorSlice = IndicatorState & IndicatorActions;

export const createIndicatorSlice: SliceCreator<IndicatorSlice> = (set, get, { bridge, guard, now }) => {
  const mapInstance = (id: string, f: (i: IndicatorInstance) => IndicatorInstance) =>
    set((s) => ({ indicators: s.indicators.map((i) => (i.id === id ? f(i) : i)) }));

  return {
    showVolume: true,
    showEvents: true,
    indicators: [],
    computedIndicators: {},
    computedIndicatorsContext: '',
    editingIndicatorId: null,

    toggleVolume: () => set((s) => ({ showVolume: !s.showVolume })),
    toggleEvents: () => set((s) => ({ showEvents: !s.showEvents })),

    addBuiltInIndicator(kind) {
      const entry = INDICATOR_BY_KIND.get(kind);
      if (!entry) return;
      const existing = get().indicators.find((i) => i.kind === kind);
      if (existing) {
        mapInstance(existing.id, (i) => ({ ...i, visible: true }));
      } else {
        const instance: IndicatorInstance = {
          id: indicatorInstanceId(kind, now()),
          kind,
          name: entry.name,
          pane: entry.pane,
          visible: true,
          params: { ...entry.params },
        };
        set((s) => ({ indicators: [...s.indicators, instance] }));
      }
      void get().recomputeIndicators();
    },

    toggleIndicator(id) {
      mapInstance(id, (i) => ({ ...i, visible: !i.visible }));
      void get().recomputeIndicators();
    },

    updateIndicatorParams(id, params) {
      mapInstance(id, (i) => ({ ...i, params: { ...i.params, ...params } }));
      void get().recomputeIndicators();
    },

    setEditingIndicatorId: (id) => set({ editingIndicatorId: id }),

    removeIndicator(id) {
      set((s) => {
        const computedIndicators = { ...s.computedIndicators };
        delete computedIndicators[id];
        return {
          indicators: s.indicators.filter((i) => i.id !== id),
          computedIndicators,
          editingIndicatorId: s.editingIndicatorId === id ? null : s.editingIndicatorId,
        };
      });
    },

    removeAllIndicators: () =>
      set({
        indicators: [],
        computedIndicators: {},
        editingIndicatorId: null,
        mountedScripts: [],
        editingPineOverlayId: null,
      }),

    async recomputeIndicators() {
      const s = get();
      const current = guard.begin('indicators', 'cut');
      const instances = s.indicators.filter((i) => i.visible && !PAGE_DRAWN_KINDS.has(i.kind));
      if (s.candles.length === 0 || instances.length === 0) {
        if (Object.keys(s.computedIndicators).length > 0) set({ computedIndicators: {} });
        return;
      }
      const { upColor, downColor } = upDownColors(s.colorScheme);
      const context = contextKey(s);
      try {
        const results = await bridge.computeIndicators(chartContextOf(s), instances, upColor, downColor, replayCutoff(s));
        if (!current()) return;
        const live = new Set(get().indicators.map((i) => i.id));
        const computedIndicators: Record<string, IndicatorResult> = {};
        for (const r of results) if (live.has(r.id)) computedIndicators[r.id] = r;
        set({ computedIndicators, computedIndicatorsContext: context });
      } catch {
        /* the previous results stay */
      }
    },
  };
};
