import { barFingerprint } from '../bridge/indicatorColumns';
import { upDownColors } from '../constants';
import { INDICATOR_BY_KIND, PAGE_DRAWN_KINDS } from '../indicators/catalog';
import { indicatorInstanceId } from '../lib/ids';
import type { Candle, IndicatorInstance, IndicatorResult } from '../types';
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
  // Asks for the indicators of the active context beside its candle request: the back end
  // answers at once when it holds the bars in memory. The returned function takes that
  // answer when it was computed from the bars the candle request brought, else asks again
  // now that the back end has them.
  indicatorsBesideCandles(): IndicatorsForBars;
}

export type IndicatorSlice = IndicatorState & IndicatorActions;

// The indicator results for bars that are about to be shown, to be stored with them; null
// when nothing is to be stored (no answer, or a newer computation took over).
export type IndicatorsForBars = (bars: readonly Candle[]) => Promise<Pick<IndicatorState, 'computedIndicators' | 'computedIndicatorsContext'> | null>;

export const createIndicatorSlice: SliceCreator<IndicatorSlice> = (set, get, { bridge, guard, now }) => {
  const backEndInstances = () => get().indicators.filter((i) => i.visible && !PAGE_DRAWN_KINDS.has(i.kind));
  const resultsById = (results: readonly IndicatorResult[]) => {
    const live = new Set(get().indicators.map((i) => i.id));
    const computedIndicators: Record<string, IndicatorResult> = {};
    for (const r of results) if (live.has(r.id)) computedIndicators[r.id] = r;
    return computedIndicators;
  };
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
      const instances = backEndInstances();
      if (s.candles.length === 0 || instances.length === 0) {
        if (Object.keys(s.computedIndicators).length > 0) set({ computedIndicators: {} });
        return;
      }
      const { upColor, downColor } = upDownColors(s.colorScheme);
      const context = contextKey(s);
      try {
        const results = await bridge.computeIndicators(chartContextOf(s), instances, upColor, downColor, replayCutoff(s));
        if (!current()) return;
        set({ computedIndicators: resultsById(results), computedIndicatorsContext: context });
      } catch {
        /* the previous results stay */
      }
    },

    indicatorsBesideCandles() {
      const s = get();
      const current = guard.begin('indicators', 'cut');
      const instances = backEndInstances();
      const ctx = chartContextOf(s);
      const context = contextKey(s);
      const cutoff = replayCutoff(s);
      const { upColor, downColor } = upDownColors(s.colorScheme);
      const early = instances.length === 0 ? null : bridge.computeIndicatorsIfCached(ctx, instances, upColor, downColor, cutoff).catch(() => null);
      return async (bars) => {
        if (!current()) return null;
        if (bars.length === 0 || !early) {
          return Object.keys(get().computedIndicators).length > 0
            ? { computedIndicators: {}, computedIndicatorsContext: get().computedIndicatorsContext }
            : null;
        }
        const cut = cutoff === null ? bars : bars.slice(0, Math.min(cutoff, bars.length - 1) + 1);
        // Taken while the answer may still be on its way.
        const check = barFingerprint(cut);
        const answer = await early;
        let results: IndicatorResult[];
        if (answer && answer.bars === cut.length && answer.check === check) {
          results = answer.resultsOver(cut);
        } else {
          if (!current()) return null;
          try {
            results = await bridge.computeIndicators(ctx, instances, upColor, downColor, cutoff);
          } catch {
            return null; // the previous results stay
          }
        }
        return current() ? { computedIndicators: resultsById(results), computedIndicatorsContext: context } : null;
      };
    },
  };
};
