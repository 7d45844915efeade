import { makeId } from '../lib/ids';
import type { AlertCondition, AlertRecord, AlertsTriggeredPayload, PositionRecord, TriggeredAlert } from '../types';
import { writeQuietly, type SliceCreator } from './storeKit';

export const MAX_ALERT_TOASTS = 6;

export interface AlertState {
  alerts: AlertRecord[];
  alertToasts: TriggeredAlert[];
  showAlertLines: boolean;
  showPositionLine: boolean;
  positions: Record<string, PositionRecord>;
  symbolNote: string;
  symbolNoteUpdatedAt: number | null;
}

export interface AlertActions {
  loadAlerts(): Promise<void>;
  createAlert(input: { symbol: string; name: string; condition: AlertCondition; threshold: number; note?: string }): void;
  toggleAlertEnabled(id: string): void;
  deleteAlertRecord(id: string): void;
  dismissAlertToast(id: string): void;
  toggleShowAlertLines(): void;
  toggleShowPositionLine(): void;
  loadPositions(): Promise<void>;
  savePosition(input: { symbol: string; cost_price: number; quantity: number; note?: string }): void;
  deletePositionRecord(symbol: string): void;
  applyAlertsTriggeredEvent(payload: AlertsTriggeredPayload): void;
  loadSymbolNote(): Promise<void>;
  saveCurrentSymbolNote(text: string): void;
}

export type AlertSlice = AlertState & AlertActions;

function isTriggeredAlert(t: unknown): t is TriggeredAlert {
  const a = t as Partial<TriggeredAlert> | null;
  return !!a && typeof a.id === 'string' && typeof a.symbol === 'string' && typeof a.name === 'string' && typeof a.message === 'string';
}

export const createAlertSlice: SliceCreator<AlertSlice> = (set, get, { bridge, guard, chime, now, random }) => ({
  alerts: [],
  alertToasts: [],
  showAlertLines: true,
  showPositionLine: true,
  positions: {},
  symbolNote: '',
  symbolNoteUpdatedAt: null,

  async loadAlerts() {
    try {
      set({ alerts: await bridge.getAlerts() });
    } catch {
      /* keep what is shown */
    }
  },

  createAlert({ symbol, name, condition, threshold, note }) {
    const record: AlertRecord = {
      id: makeId('alt_', now(), random),
      symbol,
      name,
      condition,
      threshold,
      note: note?.trim() ?? '',
      enabled: true,
      triggered_at: null,
      created_at: now(),
    };
    set((s) => ({ alerts: [record, ...s.alerts] }));
    writeQuietly(bridge.upsertAlert(record));
  },

  toggleAlertEnabled(id) {
    const old = get().alerts.find((a) => a.id === id);
    if (!old) return;
    const enabled = !old.enabled;
    const updated: AlertRecord = { ...old, enabled, triggered_at: enabled ? null : old.triggered_at };
    set((s) => ({ alerts: s.alerts.map((a) => (a.id === id ? updated : a)) }));
    writeQuietly(bridge.upsertAlert(updated));
  },

  deleteAlertRecord(id) {
    set((s) => ({ alerts: s.alerts.filter((a) => a.id !== id) }));
    writeQuietly(bridge.deleteAlert(id));
  },

  dismissAlertToast: (id) => set((s) => ({ alertToasts: s.alertToasts.filter((t) => t.id !== id) })),
  toggleShowAlertLines: () => set((s) => ({ showAlertLines: !s.showAlertLines })),
  toggleShowPositionLine: () => set((s) => ({ showPositionLine: !s.showPositionLine })),

  async loadPositions() {
    try {
      const list = await bridge.getPositions();
      set({ positions: Object.fromEntries(list.map((p) => [p.symbol, p])) });
    } catch {
      /* keep what is shown */
    }
  },

  savePosition({ symbol, cost_price, quantity, note }) {
    const record: PositionRecord = { symbol, cost_price, quantity, note: note?.trim() ?? '', updated_at: now() };
    set((s) => ({ positions: { ...s.positions, [symbol]: record } }));
    writeQuietly(bridge.upsertPosition(record));
  },

  deletePositionRecord(symbol) {
    set((s) => {
      const positions = { ...s.positions };
      delete positions[symbol];
      return { positions };
    });
    writeQuietly(bridge.deletePosition(symbol));
  },

  applyAlertsTriggeredEvent(payload) {
    const triggered = (Array.isArray(payload?.triggered) ? payload.triggered : []).filter(isTriggeredAlert);
    if (triggered.length > 0) chime();
    set((s) => ({
      ...(Array.isArray(payload?.alerts) ? { alerts: payload.alerts } : {}),
      alertToasts: [...triggered, ...s.alertToasts].slice(0, MAX_ALERT_TOASTS),
    }));
  },

  async loadSymbolNote() {
    const current = guard.begin('note', 'symbol');
    // The note shown again (an empty one after a switch, most often) is not written.
    const show = (symbolNote: string, symbolNoteUpdatedAt: number | null) => {
      const s = get();
      if (s.symbolNote !== symbolNote || s.symbolNoteUpdatedAt !== symbolNoteUpdatedAt) set({ symbolNote, symbolNoteUpdatedAt });
    };
    try {
      const note = await bridge.getSymbolNote(get().activeSymbol.thscode);
      if (current()) show(note?.content ?? '', note?.updated_at ?? null);
    } catch {
      if (current()) show('', null);
    }
  },

  saveCurrentSymbolNote(text) {
    // What the user saved wins over a load still in flight.
    guard.begin('note', 'symbol');
    const updated_at = now();
    set({ symbolNote: text, symbolNoteUpdatedAt: updated_at });
    writeQuietly(bridge.saveSymbolNote({ symbol: get().activeSymbol.thscode, content: text, updated_at }));
  },
});
