import type { Candle, CandlesResponse, ChartEvent, HoveredBar, LiveBarPayload, QuoteSnapshot } from '../types';
import { chartContextOf, contextKey, replayCutoff } from './chartGuard';
import { errorText, recomputeFromBars, type SliceCreator } from './storeKit';

function sameQuote(a: QuoteSnapshot | undefined, b: QuoteSnapshot): boolean {
  if (!a) return false;
  const keys = Object.keys(b) as (keyof QuoteSnapshot)[];
  return keys.length === Object.keys(a).length && keys.every((k) => Object.is(a[k], b[k]));
}

export interface RangeRequest {
  preset: string;
  nonce: number;
}

export interface MarketDataState {
  candles: Candle[];
  candlesContextKey: string;
  transformedCandles: Candle[] | null;
  // The chart context the transformed bars were computed for.
  transformedCandlesContext: string;
  events: ChartEvent[];
  dataSource: string;
  dataSourceLiveMerged: boolean;
  dataNote: string | null;
  loading: boolean;
  loadingMoreHistory: boolean;
  hasMoreHistory: boolean;
  error: string | null;
  hoveredBar: HoveredBar | null;
  rangeRequest: RangeRequest | null;
  screenshotNonce: number;
  resetViewNonce: number;
  snapshots: Record<string, QuoteSnapshot>;
}

export interface MarketDataActions {
  refreshCandles(forced?: boolean): Promise<void>;
  loadMoreHistory(): Promise<void>;
  refreshSnapshots(): Promise<void>;
  applySnapshotsEvent(snapshots: QuoteSnapshot[]): void;
  applyLiveBarEvent(payload: LiveBarPayload): void;
  applyCandlesUpdatedEvent(payload: CandlesResponse): void;
  recomputeTransformedCandles(): Promise<void>;
  setHoveredBar(bar: HoveredBar | null): void;
  requestRange(preset: string): void;
  triggerScreenshot(): void;
  triggerResetView(): void;
}

export type MarketDataSlice = MarketDataState & MarketDataActions;

const NO_EVENTS: ChartEvent[] = [];

const keyOfPayload = (p: { thscode: string; timeframe: string; adjust: string }) => `${p.thscode}|${p.timeframe}|${p.adjust}`;

// The bars of `older` missing from `bars`, put in front by time; bars already shown win.
// Null when nothing is added.
export function withOlderBars(bars: Candle[], older: Candle[]): Candle[] | null {
  const shown = new Set(bars.map((c) => c.time));
  const added = older.filter((c) => !shown.has(c.time));
  if (added.length === 0) return null;
  return [...added, ...bars].sort((a, b) => a.time - b.time);
}

export const createMarketDataSlice: SliceCreator<MarketDataSlice> = (set, get, { bridge, guard, notices }) => {
  // Numbers history requests: only the newest one clears the loading flag.
  let historyRun = 0;
  return {
    candles: [],
    candlesContextKey: '',
    transformedCandles: null,
    transformedCandlesContext: '',
    events: [],
    // Unknown until the first answer says what the data is.
    dataSource: '',
    dataSourceLiveMerged: false,
    dataNote: null,
    loading: false,
    loadingMoreHistory: false,
    hasMoreHistory: true,
    error: null,
    hoveredBar: null,
    rangeRequest: null,
    screenshotNonce: 0,
    resetViewNonce: 0,
    snapshots: {},

    // The indicators and the events are asked beside the candles; the bars are stored
    // together with their indicator results (and with the events when they came first),
    // so that the chart draws the new context once.
    async refreshCandles(forced = false) {
      const ctx = chartContextOf(get());
      const key = contextKey(get());
      const current = guard.begin('candles', 'context');
      set({ loading: true, error: null });
      const indicatorsFor = get().indicatorsBesideCandles();
      const eventsCurrent = guard.begin('events', 'symbol');
      let barsIn = false;
      let earlyEvents: ChartEvent[] | null = null;
      bridge.getChartEvents(ctx.thscode).then(
        (events) => {
          if (!eventsCurrent()) return;
          if (!barsIn) earlyEvents = events;
          // An empty list in place of an empty list changes nothing on the chart.
          else if (events.length > 0 || get().events.length > 0) set({ events });
        },
        () => {},
      );
      let res: CandlesResponse;
      try {
        res = await bridge.getCandles(ctx, forced);
      } catch (err) {
        if (current()) {
          set({ loading: false, error: errorText(err) });
          notices.end();
        }
        return;
      }
      if (!current()) return;
      const indicators = await indicatorsFor(res.candles);
      if (!current()) return;
      barsIn = true;
      set({
        candles: res.candles,
        candlesContextKey: key,
        dataSource: res.source,
        dataSourceLiveMerged: res.live_merged,
        dataNote: res.note ?? null,
        events: earlyEvents ?? NO_EVENTS,
        loading: false,
        loadingMoreHistory: false,
        hasMoreHistory: res.source !== 'demo',
        ...indicators,
      });
      recomputeFromBars(get, false);
      notices.end();
    },

    async loadMoreHistory() {
      const s = get();
      if (s.loading || s.loadingMoreHistory || !s.hasMoreHistory || s.dataSource === 'demo') return;
      if (s.replay.active || s.candles.length === 0) return;
      const first = s.candles[0];
      const beforeMs = first.date_ms !== 0 ? first.date_ms : first.time * 1000;
      // A replay started meanwhile counts as a change: older bars would shift its cut.
      const current = guard.begin('history', 'cut');
      const run = ++historyRun;
      set({ loadingMoreHistory: true });
      try {
        const res = await bridge.loadMoreCandles(chartContextOf(s), beforeMs);
        if (!current()) return;
        const candles = res.added_count > 0 ? withOlderBars(get().candles, res.candles) : null;
        set({ hasMoreHistory: res.has_more });
        if (candles) {
          set({ candles });
          recomputeFromBars(get);
        }
      } catch {
        /* the next scroll asks again */
      } finally {
        if (run === historyRun) set({ loadingMoreHistory: false });
      }
    },

    async refreshSnapshots() {
      try {
        const quotes = await bridge.pollSnapshotsNow();
        if (quotes.length > 0) get().applySnapshotsEvent(quotes);
      } catch {
        /* the quotes shown stay until the next poll */
      }
    },

    // A quote equal to the one held keeps the held object, and a poll that changes no quote
    // changes no state: the watchlist and the chart's price line render only for new prices.
    applySnapshotsEvent(quotes) {
      if (!Array.isArray(quotes) || quotes.length === 0) return;
      const held = get().snapshots;
      let snapshots: Record<string, QuoteSnapshot> | null = null;
      for (const q of quotes) {
        if (!q || typeof q.thscode !== 'string' || sameQuote((snapshots ?? held)[q.thscode], q)) continue;
        snapshots ??= { ...held };
        snapshots[q.thscode] = q;
      }
      if (snapshots) set({ snapshots });
    },

    applyLiveBarEvent(p) {
      const s = get();
      const key = keyOfPayload(p);
      if (s.replay.active || key !== contextKey(s) || s.candlesContextKey !== key || s.candles.length === 0) return;
      const last = s.candles[s.candles.length - 1];
      const bar = p.candle;
      // The bar list stays strictly ascending in time: a "new" bar that is not later than the
      // last one replaces it when it has the same time and is dropped when it is older.
      let candles: Candle[];
      if (bar.time > last.time) candles = [...s.candles, bar];
      else if (bar.time === last.time) candles = [...s.candles.slice(0, -1), bar];
      else return;
      set({ candles, dataSourceLiveMerged: true });
      recomputeFromBars(get);
    },

    applyCandlesUpdatedEvent(p) {
      const s = get();
      if (s.replay.active || keyOfPayload(p) !== contextKey(s) || !Array.isArray(p.candles) || p.candles.length === 0) {
        return;
      }
      set({
        candles: p.candles,
        candlesContextKey: keyOfPayload(p),
        dataSource: p.source,
        dataSourceLiveMerged: p.live_merged,
        dataNote: p.note ?? null,
      });
      recomputeFromBars(get);
    },

    async recomputeTransformedCandles() {
      const s = get();
      const current = guard.begin('transformed', 'cut');
      if (s.chartStyle !== 'heikin_ashi' || s.candles.length === 0) {
        if (s.transformedCandles !== null) set({ transformedCandles: null });
        return;
      }
      const style = s.chartStyle;
      const context = contextKey(s);
      try {
        const bars = await bridge.transformCandles(chartContextOf(s), style, replayCutoff(s));
        if (current() && get().chartStyle === style) set({ transformedCandles: bars, transformedCandlesContext: context });
      } catch {
        /* the bars shown stay */
      }
    },

    setHoveredBar: (bar) => set({ hoveredBar: bar }),
    requestRange: (preset) => set((s) => ({ rangeRequest: { preset, nonce: (s.rangeRequest?.nonce ?? 0) + 1 } })),
    triggerScreenshot: () => set((s) => ({ screenshotNonce: s.screenshotNonce + 1 })),
    triggerResetView: () => set((s) => ({ resetViewNonce: s.resetViewNonce + 1 })),
  };
};
