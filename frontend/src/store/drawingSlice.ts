import { DEFAULT_FAVORITE_TOOLS } from '../constants';
import { makeId } from '../lib/ids';
import type { DrawingAnalyticsRequest, DrawingAnalyticsResult, DrawingPoint, DrawingRecord, DrawingStyle } from '../types';
import { chartContextOf, contextKey, replayCutoff } from './chartGuard';
import { deepCopy, writeQuietly, type SliceCreator } from './storeKit';

export type MagnetMode = 'off' | 'weak' | 'strong';

export const UNDO_LIMIT = 30;
const ANALYTICS_TOOLS = new Set(['frvp', 'anchored_vp', 'anchored_vwap']);
const DAY_SECS = 86_400;

export interface DrawingState {
  drawings: DrawingRecord[];
  drawingAnalytics: Record<string, DrawingAnalyticsResult>;
  // The chart context the analytics were computed for.
  drawingAnalyticsContext: string;
  selectedDrawingId: string | null;
  editingTextId: string | null;
  textModalId: string | null;
  copiedDrawing: DrawingRecord | null;
  activeTool: string;
  magnetMode: MagnetMode;
  stayInDrawingMode: boolean;
  drawingsLocked: boolean;
  drawingsHidden: boolean;
  favoriteTools: string[];
  showFavToolbar: boolean;
  undoStack: DrawingRecord[][];
  redoStack: DrawingRecord[][];
}

export interface DrawingPatch {
  points?: DrawingPoint[];
  style?: Partial<DrawingStyle>;
  locked?: boolean;
  visible?: boolean;
}

export interface DrawingActions {
  recomputeDrawingAnalytics(): Promise<void>;
  loadDrawings(): Promise<void>;
  addDrawing(tool: string, points: DrawingPoint[], style?: Partial<DrawingStyle>): string;
  updateDrawing(id: string, patch: DrawingPatch): void;
  // Typing into a drawing's text: shown at once; the session's keystrokes become one undo
  // step and one save when it ends (endDrawingTextEdit, or any other edit).
  editDrawingText(id: string, text: string): void;
  endDrawingTextEdit(): void;
  deleteDrawing(id: string): void;
  clearDrawings(): void;
  undoDrawing(): void;
  redoDrawing(): void;
  setSelectedDrawingId(id: string | null): void;
  setEditingTextId(id: string | null): void;
  setTextModalId(id: string | null): void;
  copyDrawing(id?: string | null): void;
  pasteDrawing(target?: DrawingPoint): void;
  setActiveTool(tool: string): void;
  cycleMagnetMode(): void;
  toggleStayInDrawingMode(): void;
  toggleDrawingsLocked(): void;
  toggleDrawingsHidden(): void;
  toggleFavToolbar(): void;
  toggleFavoriteTool(tool: string): void;
}

export type DrawingSlice = DrawingState & DrawingActions;

export function analyticsRequests(drawings: readonly DrawingRecord[]): DrawingAnalyticsRequest[] {
  const out: DrawingAnalyticsRequest[] = [];
  for (const d of drawings) {
    if (!d.visible || d.points.length === 0) continue;
    const t1 = d.points[0].time;
    if (d.tool_type === 'frvp' && d.points.length >= 2) {
      out.push({ id: d.id, kind: 'frvp', t1, t2: d.points[1].time, numBins: 24 });
    } else if (d.tool_type === 'anchored_vp') {
      out.push({ id: d.id, kind: 'anchored_vp', t1, numBins: 24 });
    } else if (d.tool_type === 'anchored_vwap') {
      out.push({ id: d.id, kind: 'anchored_vwap', t1 });
    }
  }
  return out;
}

const NEXT_MAGNET: Record<MagnetMode, MagnetMode> = { off: 'weak', weak: 'strong', strong: 'off' };

export const createDrawingSlice: SliceCreator<DrawingSlice> = (set, get, { bridge, guard, now, random }) => {
  // The text being typed: the list before its first keystroke and the record as typed.
  let textSession: { id: string; before: DrawingRecord[]; latest: DrawingRecord } | null = null;
  const pushUndo = (list: DrawingRecord[]) => set((s) => ({ undoStack: [...s.undoStack, list].slice(-UNDO_LIMIT), redoStack: [] }));
  const endTextSession = () => {
    const session = textSession;
    textSession = null;
    if (!session) return;
    if (get().drawings.some((d) => d.id === session.id)) pushUndo(session.before);
    writeQuietly(bridge.upsertDrawing(session.latest));
  };
  // Every edit keeps the list it replaces as one undo step.
  const snapshotForUndo = () => {
    endTextSession();
    pushUndo(get().drawings);
  };
  const clearSelection = { selectedDrawingId: null, editingTextId: null, textModalId: null };
  const restore = (from: 'undoStack' | 'redoStack') => {
    endTextSession();
    const s = get();
    const stack = s[from];
    if (stack.length === 0) return;
    const restored = stack[stack.length - 1];
    const other = from === 'undoStack' ? 'redoStack' : 'undoStack';
    set({ [from]: stack.slice(0, -1), [other]: [...s[other], s.drawings], drawings: restored, ...clearSelection });
    void get().recomputeDrawingAnalytics();
    writeQuietly(bridge.replaceDrawings(s.activeSymbol.thscode, restored));
  };
  const toggle = (key: 'stayInDrawingMode' | 'drawingsLocked' | 'drawingsHidden' | 'showFavToolbar') => set((s) => ({ [key]: !s[key] }));

  return {
    drawings: [],
    drawingAnalytics: {},
    drawingAnalyticsContext: '',
    selectedDrawingId: null,
    editingTextId: null,
    textModalId: null,
    copiedDrawing: null,
    activeTool: 'crosshair',
    magnetMode: 'off',
    stayInDrawingMode: false,
    drawingsLocked: false,
    drawingsHidden: false,
    favoriteTools: [...DEFAULT_FAVORITE_TOOLS],
    showFavToolbar: true,
    undoStack: [],
    redoStack: [],

    async recomputeDrawingAnalytics() {
      const s = get();
      const current = guard.begin('drawingAnalytics', 'cut');
      const requests = s.candles.length > 0 ? analyticsRequests(s.drawings) : [];
      if (requests.length === 0) {
        if (Object.keys(s.drawingAnalytics).length > 0) set({ drawingAnalytics: {} });
        return;
      }
      const context = contextKey(s);
      try {
        const results = await bridge.computeDrawingAnalytics(chartContextOf(s), requests, replayCutoff(s));
        if (!current()) return;
        const drawingAnalytics: Record<string, DrawingAnalyticsResult> = {};
        for (const r of results) drawingAnalytics[r.id] = r;
        set({ drawingAnalytics, drawingAnalyticsContext: context });
      } catch {
        /* the previous results stay */
      }
    },

    async loadDrawings() {
      endTextSession();
      const current = guard.begin('drawings', 'symbol');
      try {
        const drawings = await bridge.getDrawings(get().activeSymbol.thscode);
        if (!current()) return;
        const s = get();
        // No drawings in place of none (the switch emptied them): nothing changes, and a
        // write would run every subscriber in the middle of the switch.
        if (drawings.length === 0 && s.drawings.length === 0 && s.undoStack.length === 0 && s.redoStack.length === 0) return;
        // The undo history described some other list than the one now shown.
        set({ drawings, undoStack: [], redoStack: [] });
        void get().recomputeDrawingAnalytics();
      } catch {
        /* the drawings shown stay */
      }
    },

    addDrawing(tool, points, style = {}) {
      const t = now();
      const record: DrawingRecord = {
        id: makeId('drw_', t, random),
        symbol: get().activeSymbol.thscode,
        layout_id: 'default',
        tool_type: tool,
        points: points.map((p) => ({ time: p.time, price: p.price })),
        style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', ...style },
        locked: false,
        visible: true,
        created_at: t,
        updated_at: t,
      };
      snapshotForUndo();
      set((s) => ({
        drawings: [...s.drawings, record],
        selectedDrawingId: record.id,
        activeTool: s.stayInDrawingMode ? s.activeTool : 'crosshair',
      }));
      if (ANALYTICS_TOOLS.has(tool)) void get().recomputeDrawingAnalytics();
      writeQuietly(bridge.upsertDrawing(record));
      return record.id;
    },

    updateDrawing(id, patch) {
      const old = get().drawings.find((d) => d.id === id);
      if (!old) return;
      const updated: DrawingRecord = {
        ...old,
        ...(patch.points ? { points: patch.points } : {}),
        ...(patch.locked !== undefined ? { locked: patch.locked } : {}),
        ...(patch.visible !== undefined ? { visible: patch.visible } : {}),
        style: patch.style ? { ...old.style, ...patch.style } : old.style,
        updated_at: now(),
      };
      snapshotForUndo();
      set((s) => {
        const drawings = s.drawings.map((d) => (d.id === id ? updated : d));
        // Analytics of the old points no longer describe the drawing; the page's own
        // figures show until the new answer lands.
        if (!patch.points || !(id in s.drawingAnalytics)) return { drawings };
        const drawingAnalytics = { ...s.drawingAnalytics };
        delete drawingAnalytics[id];
        return { drawings, drawingAnalytics };
      });
      writeQuietly(bridge.upsertDrawing(updated));
      if (ANALYTICS_TOOLS.has(updated.tool_type)) void get().recomputeDrawingAnalytics();
    },

    editDrawingText(id, text) {
      const old = get().drawings.find((d) => d.id === id);
      if (!old) return;
      if (textSession && textSession.id !== id) endTextSession();
      const before = textSession?.before ?? get().drawings;
      if (!textSession && old.style.text === text) return;
      const updated: DrawingRecord = { ...old, style: { ...old.style, text }, updated_at: now() };
      textSession = { id, before, latest: updated };
      set((s) => ({ drawings: s.drawings.map((d) => (d.id === id ? updated : d)) }));
    },

    endDrawingTextEdit() {
      const session = textSession;
      // Typed back to where it started: nothing to keep.
      if (session && session.before.find((d) => d.id === session.id)?.style.text === session.latest.style.text) {
        textSession = null;
        return;
      }
      endTextSession();
    },

    deleteDrawing(id) {
      if (!get().drawings.some((d) => d.id === id)) return;
      snapshotForUndo();
      set((s) => {
        const drawingAnalytics = { ...s.drawingAnalytics };
        delete drawingAnalytics[id];
        return {
          drawings: s.drawings.filter((d) => d.id !== id),
          drawingAnalytics,
          selectedDrawingId: s.selectedDrawingId === id ? null : s.selectedDrawingId,
        };
      });
      writeQuietly(bridge.deleteDrawing(id));
    },

    clearDrawings() {
      if (get().drawings.length === 0) return;
      snapshotForUndo();
      set({ drawings: [], drawingAnalytics: {}, ...clearSelection });
      writeQuietly(bridge.clearDrawings(get().activeSymbol.thscode));
    },

    undoDrawing: () => restore('undoStack'),
    redoDrawing: () => restore('redoStack'),

    setSelectedDrawingId: (id) => set({ selectedDrawingId: id }),
    setEditingTextId: (id) => set({ editingTextId: id }),
    setTextModalId: (id) => set({ textModalId: id }),

    copyDrawing(id = get().selectedDrawingId) {
      if (!id) return;
      const d = get().drawings.find((x) => x.id === id);
      if (d) set({ copiedDrawing: deepCopy(d) });
    },

    pasteDrawing(target) {
      const s = get();
      const copied = s.copiedDrawing;
      if (!copied || copied.points.length === 0) return;
      const first = copied.points[0];
      let dt: number;
      let dp: number;
      if (target) {
        dt = target.time - first.time;
        dp = target.price - first.price;
      } else {
        const n = s.candles.length;
        const step = n >= 2 ? Math.max(DAY_SECS, s.candles[n - 1].time - s.candles[n - 2].time) : DAY_SECS;
        const lastClose = n > 0 ? s.candles[n - 1].close : first.price;
        dt = 3 * step;
        dp = Math.max(0.01, lastClose * 0.01);
      }
      const points = copied.points.map((p) => ({ time: Math.round(p.time + dt), price: p.price + dp }));
      get().addDrawing(copied.tool_type, points, deepCopy(copied.style));
    },

    setActiveTool: (tool) => set({ activeTool: tool }),
    cycleMagnetMode: () => set((s) => ({ magnetMode: NEXT_MAGNET[s.magnetMode] })),
    toggleStayInDrawingMode: () => toggle('stayInDrawingMode'),
    toggleDrawingsLocked: () => toggle('drawingsLocked'),
    toggleDrawingsHidden: () => toggle('drawingsHidden'),
    toggleFavToolbar: () => toggle('showFavToolbar'),

    toggleFavoriteTool(tool) {
      const list = get().favoriteTools;
      const favoriteTools = list.includes(tool) ? list.filter((t) => t !== tool) : [...list, tool];
      set({ favoriteTools });
      writeQuietly(bridge.saveFavoriteTools(favoriteTools));
    },
  };
};
