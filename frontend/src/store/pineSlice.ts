import { makeId } from '../lib/ids';
import { emptyPineOutputs, pineOutputsOf, type PineOutputs, type PineRunResult } from '../pine/pineTypes';
import type { PineScriptRecord } from '../types';
import { contextKey, replayCutoff } from './chartGuard';
import { errorText, writeQuietly, type SliceCreator } from './storeKit';

export interface PineOverlay extends PineOutputs {
  id: string;
  scriptId: string | null;
  name: string;
  shortTitle: string;
  code: string;
  visible: boolean;
  overlay: boolean;
  running: boolean;
  error: string | null;
  revision: number;
  inputs: Record<string, unknown>;
  // Context key of the bars the outputs were computed for ("" before the first result).
  context: string;
}

export interface PineEditorDraft {
  id: string | null;
  name: string;
  code: string;
  nonce: number;
}

export interface PineState {
  pineScripts: PineScriptRecord[];
  mountedScripts: PineOverlay[];
  editingPineOverlayId: string | null;
  pineEditorDraft: PineEditorDraft | null;
}

export interface PineActions {
  loadPineScripts(): Promise<void>;
  savePineScript(input: { id?: string; name: string; source: string; params?: unknown }): PineScriptRecord;
  deletePineScriptRecord(id: string): void;
  mountPineScript(name: string, code: string, scriptId?: string | null, inputs?: Record<string, unknown>): string;
  unmountPineScript(id: string): void;
  togglePineScriptVisible(id: string): void;
  updatePineScriptInputs(id: string, inputs: Record<string, unknown>): void;
  rerunMountedScripts(): Promise<void>;
  setEditingPineOverlayId(id: string | null): void;
  // Settles when the newest run of the overlay has (at once when none is under way).
  pineRunSettled(id: string): Promise<void>;
  openPineSourceInEditor(draft: { id?: string | null; name: string; code: string }): void;
}

export type PineSlice = PineState & PineActions;

function withResult(o: PineOverlay, r: PineRunResult, context: string): PineOverlay {
  const name = r.title || o.name;
  return {
    ...o,
    context,
    name,
    shortTitle: r.shortTitle || r.title || name,
    overlay: r.overlay,
    running: false,
    error: null,
    revision: o.revision + 1,
    ...pineOutputsOf(r),
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export const createPineSlice: SliceCreator<PineSlice> = (set, get, { bridge, guard, pine, now, random }) => {
  const patchOverlay = (id: string, f: (o: PineOverlay) => PineOverlay) =>
    set((s) => ({ mountedScripts: s.mountedScripts.map((o) => (o.id === id ? f(o) : o)) }));
  const jobBase = () => {
    const s = get();
    return {
      candles: s.candles,
      symbol: s.activeSymbol.thscode,
      timeframe: s.timeframe,
      adjust: s.adjust,
      cutoffIndex: replayCutoff(s),
    };
  };

  const runs = new Map<string, Promise<void>>();
  const track = (ids: string[], run: Promise<void>) => {
    for (const id of ids) runs.set(id, run);
    return run;
  };

  function runOverlay(id: string): Promise<void> {
    return track([id], runOverlayNow(id));
  }

  async function runOverlayNow(id: string): Promise<void> {
    const s = get();
    const overlay = s.mountedScripts.find((o) => o.id === id);
    if (!overlay) return;
    if (s.candles.length === 0) {
      // Runs once bars arrive; until then it is not running.
      patchOverlay(id, (o) => ({ ...o, running: false }));
      return;
    }
    const runner = pine.runner;
    if (!runner) {
      patchOverlay(id, (o) => ({ ...o, running: false }));
      return;
    }
    const current = guard.begin(`pine:${id}`, 'cut');
    const context = contextKey(s);
    patchOverlay(id, (o) => ({ ...o, running: true, error: null }));
    try {
      const result = await runner.runPineScript({ ...jobBase(), code: overlay.code, inputs: overlay.inputs });
      if (!current()) return;
      patchOverlay(id, (o) => withResult(o, result, context));
      if (result.strategy) get().setShowStrategyTester(true);
    } catch (err) {
      if (current()) patchOverlay(id, (o) => ({ ...o, running: false, error: errorText(err) }));
    }
  }

  return {
    pineScripts: [],
    mountedScripts: [],
    editingPineOverlayId: null,
    pineEditorDraft: null,

    async loadPineScripts() {
      try {
        set({ pineScripts: await bridge.getPineScripts() });
      } catch {
        /* keep what is shown */
      }
    },

    savePineScript({ id, name, source, params }) {
      const stored = id ? get().pineScripts.find((p) => p.id === id) : undefined;
      const record: PineScriptRecord = {
        id: id ?? makeId('pine_', now(), random),
        name: name.trim() || '未命名指标',
        source,
        enabled: true,
        params: params ?? stored?.params ?? {},
        updated_at: now(),
      };
      writeQuietly(bridge.upsertPineScript(record));
      set((s) => {
        const at = s.pineScripts.findIndex((p) => p.id === record.id);
        return {
          pineScripts: at >= 0 ? s.pineScripts.map((p, i) => (i === at ? record : p)) : [record, ...s.pineScripts],
        };
      });
      return record;
    },

    deletePineScriptRecord(id) {
      writeQuietly(bridge.deletePineScript(id));
      set((s) => {
        const gone = new Set(s.mountedScripts.filter((o) => o.scriptId === id).map((o) => o.id));
        return {
          pineScripts: s.pineScripts.filter((p) => p.id !== id),
          mountedScripts: s.mountedScripts.filter((o) => !gone.has(o.id)),
          editingPineOverlayId: s.editingPineOverlayId && gone.has(s.editingPineOverlayId) ? null : s.editingPineOverlayId,
        };
      });
    },

    mountPineScript(name, code, scriptId = null, inputs = {}) {
      const existing = scriptId !== null ? get().mountedScripts.find((o) => o.scriptId === scriptId) : undefined;
      if (existing) {
        patchOverlay(existing.id, (o) => ({ ...o, name, code, visible: true, inputs: { ...o.inputs, ...inputs } }));
        void runOverlay(existing.id);
        return existing.id;
      }
      const overlay: PineOverlay = {
        id: makeId('ov_', now(), random),
        scriptId,
        name,
        shortTitle: name,
        code,
        visible: true,
        overlay: true,
        running: true,
        error: null,
        revision: 0,
        inputs: { ...inputs },
        context: '',
        ...emptyPineOutputs(),
      };
      set((s) => ({ mountedScripts: [...s.mountedScripts, overlay] }));
      void runOverlay(overlay.id);
      return overlay.id;
    },

    unmountPineScript: (id) =>
      set((s) => ({
        mountedScripts: s.mountedScripts.filter((o) => o.id !== id),
        editingPineOverlayId: s.editingPineOverlayId === id ? null : s.editingPineOverlayId,
      })),

    togglePineScriptVisible: (id) => patchOverlay(id, (o) => ({ ...o, visible: !o.visible })),

    updatePineScriptInputs(id, inputs) {
      const overlay = get().mountedScripts.find((o) => o.id === id);
      if (!overlay) return;
      patchOverlay(id, (o) => ({ ...o, inputs: { ...o.inputs, ...inputs } }));
      const script = overlay.scriptId ? get().pineScripts.find((p) => p.id === overlay.scriptId) : undefined;
      if (script) {
        get().savePineScript({
          id: script.id,
          name: script.name,
          source: script.source,
          params: { ...(isObject(script.params) ? script.params : {}), ...inputs },
        });
      }
      void runOverlay(id);
    },

    rerunMountedScripts() {
      const ids = get().mountedScripts.map((o) => o.id);
      return track(ids, rerunNow());
    },

    pineRunSettled: (id) => runs.get(id) ?? Promise.resolve(),

    setEditingPineOverlayId: (id) => set({ editingPineOverlayId: id }),

    openPineSourceInEditor: ({ id = null, name, code }) =>
      set((s) => ({
        showPineDrawer: true,
        pineEditorDraft: { id, name, code, nonce: (s.pineEditorDraft?.nonce ?? 0) + 1 },
      })),
  };

  async function rerunNow(): Promise<void> {
    const s = get();
    const runner = pine.runner;
    if (s.mountedScripts.length === 0 || s.candles.length === 0) return;
    if (!runner) {
      set((st) => ({ mountedScripts: st.mountedScripts.map((o) => ({ ...o, running: false })) }));
      return;
    }
    const batch = s.mountedScripts.map((o) => ({ id: o.id, code: o.code, inputs: o.inputs }));
    // A batch is a run of each overlay: a later single run (or batch) of an overlay supersedes it.
    const current = new Map(batch.map((b) => [b.id, guard.begin(`pine:${b.id}`, 'cut')]));
    const context = contextKey(s);
    const wanted = (id: string) => current.get(id)?.() ?? false;
    set((st) => ({ mountedScripts: st.mountedScripts.map((o) => (current.has(o.id) ? { ...o, running: true } : o)) }));
    try {
      const outcomes = await runner.runPineScripts({ ...jobBase(), scripts: batch });
      const byId = new Map(outcomes.map((r) => [r.id, r]));
      set((st) => ({
        mountedScripts: st.mountedScripts.map((o) => {
          const r = byId.get(o.id);
          if (!r || !wanted(o.id)) return o;
          if ('result' in r) return withResult(o, r.result, context);
          return { ...o, running: false, error: r.error || 'Pine 执行失败' };
        }),
      }));
    } catch (err) {
      const text = errorText(err);
      set((st) => ({
        mountedScripts: st.mountedScripts.map((o) => (wanted(o.id) ? { ...o, running: false, error: text } : o)),
      }));
    }
  }
};
