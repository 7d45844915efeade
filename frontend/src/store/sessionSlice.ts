import { COMPARE_PALETTE, DEFAULT_FAVORITE_TOOLS, DEFAULT_TICKER, defaultConfig } from '../constants';
import { makeId } from '../lib/ids';
import { paramsInKindOrder } from '../indicators/catalog';
import type { AppConfig, Candle, IndicatorInstance, LayoutConfig, LayoutRecord, TickerInfo, WatchlistItem } from '../types';
import { chartContextOf } from './chartGuard';
import { deepCopy, errorText, recomputeFromBars, writeQuietly, type GetState, type SliceCreator } from './storeKit';

export type SplitLayout = '1' | '2h' | '2v' | '4';

export interface PaneState {
  symbol: TickerInfo;
  timeframe: string;
  indicators: IndicatorInstance[];
}

export interface ReplayState {
  selectingCutPoint: boolean;
  active: boolean;
  playing: boolean;
  speed: number;
  cutoffIndex: number | null;
}

export interface CompareSeries {
  thscode: string;
  ticker: string;
  name: string;
  color: string;
  visible: boolean;
  candles: Candle[];
}

export interface SessionState {
  config: AppConfig;
  activeSymbol: TickerInfo;
  timeframe: string;
  adjust: string;
  chartStyle: string;
  priceScaleMode: string;
  autoScale: boolean;
  invertScale: boolean;
  lockPriceToBarRatio: boolean;
  scalePriceOnly: boolean;
  priceScalePosition: 'right' | 'left';
  showLastValueLabel: boolean;
  showPriceLine: boolean;
  showGridLines: boolean;
  theme: string;
  colorScheme: string;
  splitLayout: SplitLayout;
  activePaneIndex: number;
  paneStates: Record<number, PaneState>;
  layouts: LayoutRecord[];
  activeLayoutId: string | null;
  activeLayoutName: string;
  replay: ReplayState;
  compareSeries: CompareSeries[];
  showCompareModal: boolean;
  watchlist: WatchlistItem[];
  // The flat list came from the back end (until then the empty list means nothing).
  watchlistLoaded: boolean;
  rightPanel: string | null;
  showPineDrawer: boolean;
  showStrategyTester: boolean;
  showSearchModal: boolean;
  searchInitialQuery: string;
  showSettingsModal: boolean;
  showIndicatorsModal: boolean;
}

export interface SessionActions {
  initApp(): Promise<void>;
  setSymbol(ticker: TickerInfo): Promise<void>;
  setTimeframe(timeframe: string): Promise<void>;
  setAdjust(adjust: string): Promise<void>;
  setChartStyle(style: string): void;
  setPriceScaleMode(mode: string): void;
  toggleAutoScale(): void;
  toggleInvertScale(): void;
  toggleLockPriceToBarRatio(): void;
  toggleScalePriceOnly(): void;
  togglePriceScalePosition(): void;
  toggleLastValueLabel(): void;
  togglePriceLine(): void;
  toggleGridLines(): void;
  setTheme(theme: string): Promise<void>;
  setColorScheme(scheme: string): void;
  setSplitLayout(layout: SplitLayout): void;
  selectPane(index: number, ticker?: TickerInfo): Promise<void>;
  loadLayouts(): Promise<void>;
  saveCurrentLayout(name?: string, saveAsNew?: boolean): LayoutRecord;
  applySavedLayout(id: string): Promise<void>;
  deleteSavedLayout(id: string): void;
  startReplaySelect(): void;
  enterReplayAtIndex(index: number): void;
  toggleReplayPlay(): void;
  stepReplay(): void;
  setReplaySpeed(speed: number): void;
  setReplayCutoffIndex(index: number): void;
  exitReplay(): void;
  setShowCompareModal(open: boolean): void;
  addCompareSymbol(ticker: TickerInfo): Promise<void>;
  removeCompareSymbol(thscode: string): void;
  toggleCompareVisible(thscode: string): void;
  addToWatchlist(ticker: TickerInfo): Promise<void>;
  addManyToWatchlist(tickers: TickerInfo[]): Promise<number>;
  removeFromWatchlist(thscode: string): Promise<void>;
  saveApiKeyAndReload(key: string): Promise<void>;
  saveDataSourcePolicyAndReload(policy: string): Promise<void>;
  setRightPanel(tab: string): void;
  openRightPanel(tab: string): void;
  setShowPineDrawer(open: boolean): void;
  setShowStrategyTester(open: boolean): void;
  setShowSearchModal(open: boolean, initialQuery?: string): void;
  setShowSettingsModal(open: boolean): void;
  setShowIndicatorsModal(open: boolean): void;
}

export type SessionSlice = SessionState & SessionActions;

export const initialReplay = (speed = 2): ReplayState => ({
  selectingCutPoint: false,
  active: false,
  playing: false,
  speed,
  cutoffIndex: null,
});

export function applyThemeClass(theme: string): void {
  document.documentElement.classList.toggle('dark', theme === 'dark');
}

export function tickerFromWatchlist(item: WatchlistItem): TickerInfo {
  return {
    thscode: item.thscode,
    ticker: item.ticker,
    name: item.name,
    exchange: item.exchange,
    asset_type: item.asset_type,
    currency: 'CNY',
  };
}

function watchlistItemOf(t: TickerInfo): WatchlistItem {
  return { thscode: t.thscode, ticker: t.ticker, name: t.name, exchange: t.exchange, asset_type: t.asset_type };
}

const copyIndicators = (list: readonly IndicatorInstance[]) => list.map((i) => ({ ...i, params: paramsInKindOrder(i.kind, i.params ?? {}) }));

// The drawing and note state that belongs to one instrument: dropped when another instrument
// comes to the front, so that no later edit, clear or undo writes to the wrong symbol.
const instrumentReset = {
  symbolNote: '',
  symbolNoteUpdatedAt: null,
  drawings: [],
  drawingAnalytics: {},
  selectedDrawingId: null,
  editingTextId: null,
  textModalId: null,
  undoStack: [],
  redoStack: [],
};

// Reloads what belongs to the instrument in front. The quotes are asked once the bars are
// in: the back end's quote poll slows the answers the chart waits for.
function reloadInstrument(get: GetState): Promise<unknown> {
  const s = get();
  const quotes = s.refreshCandles(false).then(() => get().refreshSnapshots());
  return Promise.all([quotes, s.loadDrawings(), s.loadSymbolNote()]);
}

export const createSessionSlice: SliceCreator<SessionSlice> = (set, get, { bridge, guard, now, random, notices }) => {
  const tellContext = () => writeQuietly(bridge.setChartContext(chartContextOf(get())));
  const activePaneState = (): PaneState => {
    const s = get();
    return { symbol: s.activeSymbol, timeframe: s.timeframe, indicators: copyIndicators(s.indicators) };
  };
  const candleCount = () => get().candles.length;
  const setReplay = (patch: Partial<ReplayState>) => set((s) => ({ replay: { ...s.replay, ...patch } }));
  const changeTimeframeOrAdjust = (patch: { timeframe?: string; adjust?: string }) => {
    notices.hold();
    writeQuietly(bridge.setChartContext(chartContextOf({ ...get(), ...patch })));
    set({ ...patch, hoveredBar: null });
    return get().refreshCandles(false);
  };
  const saveWatchlist = async (items: WatchlistItem[]) => {
    const stored = await bridge.saveWatchlist(items);
    set({ watchlist: stored, watchlistLoaded: true });
  };
  const reloadMarketData = () => Promise.all([get().refreshCandles(true), get().refreshSnapshots()]).then(() => {});

  return {
    config: defaultConfig(),
    activeSymbol: DEFAULT_TICKER,
    timeframe: '1d',
    adjust: 'forward',
    chartStyle: 'candles',
    priceScaleMode: 'normal',
    autoScale: true,
    invertScale: false,
    lockPriceToBarRatio: false,
    scalePriceOnly: false,
    priceScalePosition: 'right',
    showLastValueLabel: true,
    showPriceLine: true,
    showGridLines: true,
    theme: 'light',
    colorScheme: 'intl',
    splitLayout: '1',
    activePaneIndex: 0,
    paneStates: {},
    layouts: [],
    activeLayoutId: null,
    activeLayoutName: '未命名',
    replay: initialReplay(),
    compareSeries: [],
    showCompareModal: false,
    watchlist: [],
    watchlistLoaded: false,
    rightPanel: 'watchlist',
    showPineDrawer: false,
    showStrategyTester: false,
    showSearchModal: false,
    searchInitialQuery: '',
    showSettingsModal: false,
    showIndicatorsModal: false,

    async initApp() {
      try {
        const [config, watchlist] = await Promise.all([bridge.getConfig(), bridge.getWatchlist()]);
        applyThemeClass(config.theme);
        const item = watchlist.find((w) => w.thscode === config.default_symbol) ?? watchlist[0];
        const activeSymbol = item ? tickerFromWatchlist(item) : DEFAULT_TICKER;
        const favoriteTools =
          Array.isArray(config.favorite_tools) && config.favorite_tools.length > 0 ? [...config.favorite_tools] : [...DEFAULT_FAVORITE_TOOLS];
        set({
          config,
          theme: config.theme,
          colorScheme: config.color_scheme === 'cn' ? 'cn' : 'intl',
          favoriteTools,
          watchlist,
          watchlistLoaded: true,
          activeSymbol,
        });
        tellContext();
        const s = get();
        await Promise.all([
          s.refreshCandles(false),
          s.refreshSnapshots(),
          s.loadDrawings(),
          s.loadPineScripts(),
          s.loadAlerts(),
          s.loadPositions(),
          s.loadSymbolNote(),
          s.loadLayouts(),
        ]);
      } catch (err) {
        set({ error: errorText(err) });
      }
    },

    async setSymbol(ticker) {
      notices.hold();
      set((s) => ({
        activeSymbol: ticker,
        hoveredBar: null,
        ...instrumentReset,
        replay: initialReplay(s.replay.speed),
      }));
      tellContext();
      await reloadInstrument(get);
    },

    setTimeframe: (timeframe) => changeTimeframeOrAdjust({ timeframe }),
    setAdjust: (adjust) => changeTimeframeOrAdjust({ adjust }),

    setChartStyle(style) {
      set({ chartStyle: style });
      get().recomputeTransformedCandles();
    },
    setPriceScaleMode: (mode) => set({ priceScaleMode: mode }),
    toggleAutoScale: () => set((s) => (s.autoScale ? { autoScale: false } : { autoScale: true, lockPriceToBarRatio: false })),
    toggleInvertScale: () => set((s) => ({ invertScale: !s.invertScale })),
    toggleLockPriceToBarRatio: () => set((s) => (s.lockPriceToBarRatio ? { lockPriceToBarRatio: false } : { lockPriceToBarRatio: true, autoScale: false })),
    toggleScalePriceOnly: () => set((s) => ({ scalePriceOnly: !s.scalePriceOnly })),
    togglePriceScalePosition: () => set((s) => ({ priceScalePosition: s.priceScalePosition === 'right' ? 'left' : 'right' })),
    toggleLastValueLabel: () => set((s) => ({ showLastValueLabel: !s.showLastValueLabel })),
    togglePriceLine: () => set((s) => ({ showPriceLine: !s.showPriceLine })),
    toggleGridLines: () => set((s) => ({ showGridLines: !s.showGridLines })),

    async setTheme(theme) {
      applyThemeClass(theme);
      set({ theme });
      await bridge.saveTheme(theme);
    },

    setColorScheme(scheme) {
      set({ colorScheme: scheme });
      writeQuietly(bridge.saveColorScheme(scheme));
      get().recomputeIndicators();
    },

    setSplitLayout(layout) {
      if (layout === '1') {
        set({ splitLayout: '1', activePaneIndex: 0 });
        return;
      }
      set((s) => ({ paneStates: { ...s.paneStates, [s.activePaneIndex]: activePaneState() }, splitLayout: layout }));
    },

    async selectPane(index, ticker) {
      const s = get();
      if (index === s.activePaneIndex) return;
      const paneStates = { ...s.paneStates, [s.activePaneIndex]: activePaneState() };
      const target: PaneState = paneStates[index] ?? {
        symbol: ticker ?? s.activeSymbol,
        timeframe: '1d',
        indicators: [],
      };
      set({
        activePaneIndex: index,
        paneStates,
        activeSymbol: target.symbol,
        timeframe: target.timeframe,
        indicators: copyIndicators(target.indicators),
        hoveredBar: null,
        compareSeries: [],
        ...instrumentReset,
      });
      tellContext();
      await reloadInstrument(get);
    },

    async loadLayouts() {
      try {
        set({ layouts: await bridge.getLayouts() });
      } catch {
        /* keep what is shown */
      }
    },

    saveCurrentLayout(name, saveAsNew = false) {
      const s = get();
      const keepActive = !saveAsNew && s.activeLayoutId !== null;
      const id = keepActive ? s.activeLayoutId! : makeId('lay_', now(), random);
      const trimmed = name?.trim() ?? '';
      const layoutName = trimmed || (keepActive ? s.activeLayoutName : `布局 ${s.layouts.length + 1}`);
      const config: LayoutConfig = {
        activeSymbol: s.activeSymbol,
        timeframe: s.timeframe,
        adjust: s.adjust,
        chartStyle: s.chartStyle,
        priceScaleMode: s.priceScaleMode,
        autoScale: s.autoScale,
        splitLayout: s.splitLayout,
        showVolume: s.showVolume,
        showEvents: s.showEvents,
        indicators: copyIndicators(s.indicators),
        mountedPineRefs: s.mountedScripts.map((o) => ({
          scriptId: o.scriptId,
          name: o.name,
          code: o.code,
          inputs: deepCopy(o.inputs),
          visible: o.visible,
        })),
      };
      const record: LayoutRecord = { id, name: layoutName, config, updated_at: now() };
      writeQuietly(bridge.upsertLayout(record));
      set((st) => {
        const at = st.layouts.findIndex((l) => l.id === id);
        const layouts = at >= 0 ? st.layouts.map((l, i) => (i === at ? record : l)) : [record, ...st.layouts];
        return { layouts, activeLayoutId: id, activeLayoutName: layoutName };
      });
      return record;
    },

    async applySavedLayout(id) {
      const layout = get().layouts.find((l) => l.id === id);
      if (!layout) return;
      const cfg: LayoutConfig = layout.config && typeof layout.config === 'object' ? layout.config : {};
      const activeSymbol = cfg.activeSymbol ?? get().activeSymbol;
      const timeframe = cfg.timeframe ?? '1d';
      const adjust = cfg.adjust ?? 'forward';
      writeQuietly(bridge.setChartContext(chartContextOf({ activeSymbol, timeframe, adjust })));
      set({
        activeLayoutId: layout.id,
        activeLayoutName: layout.name,
        activeSymbol,
        timeframe,
        adjust,
        chartStyle: cfg.chartStyle ?? 'candles',
        priceScaleMode: cfg.priceScaleMode ?? 'normal',
        autoScale: cfg.autoScale ?? true,
        splitLayout: (cfg.splitLayout as SplitLayout) ?? '1',
        showVolume: cfg.showVolume ?? true,
        showEvents: cfg.showEvents ?? true,
        indicators: Array.isArray(cfg.indicators) ? copyIndicators(cfg.indicators) : [],
        mountedScripts: [],
        editingPineOverlayId: null,
        hoveredBar: null,
        ...instrumentReset,
      });
      await reloadInstrument(get);
      for (const ref of Array.isArray(cfg.mountedPineRefs) ? cfg.mountedPineRefs : []) {
        const overlayId = get().mountPineScript(ref.name, ref.code, ref.scriptId ?? null, ref.inputs ?? {});
        if (ref.visible === false) get().togglePineScriptVisible(overlayId);
      }
    },

    deleteSavedLayout(id) {
      writeQuietly(bridge.deleteLayout(id));
      set((s) => ({
        layouts: s.layouts.filter((l) => l.id !== id),
        ...(s.activeLayoutId === id ? { activeLayoutId: null, activeLayoutName: '未命名' } : {}),
      }));
    },

    startReplaySelect() {
      const wasActive = get().replay.active;
      set((s) => ({
        activeTool: 'crosshair',
        replay: { ...s.replay, selectingCutPoint: !s.replay.selectingCutPoint, active: false, playing: false, cutoffIndex: null },
      }));
      // Results cut at the old position no longer match the uncut chart.
      if (wasActive) recomputeFromBars(get);
    },

    enterReplayAtIndex(index) {
      setReplay({
        selectingCutPoint: false,
        active: true,
        playing: false,
        cutoffIndex: Math.max(5, Math.min(candleCount() - 1, index)),
      });
      recomputeFromBars(get);
    },

    toggleReplayPlay: () => setReplay({ playing: !get().replay.playing }),

    stepReplay() {
      const { replay } = get();
      if (!replay.active || replay.cutoffIndex === null) return;
      if (replay.cutoffIndex >= Math.max(0, candleCount() - 1)) {
        setReplay({ playing: false });
        return;
      }
      setReplay({ cutoffIndex: replay.cutoffIndex + 1 });
      recomputeFromBars(get);
    },

    setReplaySpeed: (speed) => setReplay({ speed }),

    setReplayCutoffIndex(index) {
      setReplay({ cutoffIndex: Math.max(1, Math.min(Math.max(1, candleCount() - 1), index)) });
      recomputeFromBars(get);
    },

    exitReplay() {
      const wasActive = get().replay.active;
      set((s) => ({ replay: initialReplay(s.replay.speed) }));
      if (wasActive) recomputeFromBars(get);
    },

    setShowCompareModal: (open) => set({ showCompareModal: open }),

    async addCompareSymbol(ticker) {
      const s = get();
      const listed = (code: string) => get().compareSeries.some((c) => c.thscode === code);
      if (ticker.thscode === s.activeSymbol.thscode || listed(ticker.thscode)) return;
      const color = COMPARE_PALETTE[s.compareSeries.length % COMPARE_PALETTE.length];
      const current = guard.begin(`compare:${ticker.thscode}`, 'context');
      try {
        const res = await bridge.getCandles({ thscode: ticker.thscode, timeframe: s.timeframe, adjust: s.adjust });
        if (!current() || listed(ticker.thscode)) return;
        set((st) => ({
          compareSeries: [
            ...st.compareSeries,
            { thscode: ticker.thscode, ticker: ticker.ticker, name: ticker.name, color, visible: true, candles: res.candles },
          ],
          priceScaleMode: 'percent',
        }));
      } catch {
        /* no compare series is added */
      }
    },

    removeCompareSymbol(thscode) {
      set((s) => {
        const compareSeries = s.compareSeries.filter((c) => c.thscode !== thscode);
        const priceScaleMode = compareSeries.length === 0 && s.priceScaleMode === 'percent' ? 'normal' : s.priceScaleMode;
        return { compareSeries, priceScaleMode };
      });
    },

    toggleCompareVisible: (thscode) =>
      set((s) => ({
        compareSeries: s.compareSeries.map((c) => (c.thscode === thscode ? { ...c, visible: !c.visible } : c)),
      })),

    async addToWatchlist(ticker) {
      const list = get().watchlist;
      if (list.some((w) => w.thscode === ticker.thscode)) return;
      await saveWatchlist([...list, watchlistItemOf(ticker)]);
      await get().refreshSnapshots();
    },

    async addManyToWatchlist(tickers) {
      const list = get().watchlist;
      const seen = new Set(list.map((w) => w.thscode.toUpperCase()));
      const fresh: WatchlistItem[] = [];
      for (const t of tickers) {
        const code = t.thscode.toUpperCase();
        if (seen.has(code)) continue;
        seen.add(code);
        fresh.push(watchlistItemOf(t));
      }
      if (fresh.length === 0) return 0;
      await saveWatchlist([...list, ...fresh]);
      await get().refreshSnapshots();
      return fresh.length;
    },

    removeFromWatchlist: (thscode) => saveWatchlist(get().watchlist.filter((w) => w.thscode !== thscode)),

    async saveApiKeyAndReload(key) {
      set({ config: await bridge.saveApiKey(key) });
      await reloadMarketData();
    },

    async saveDataSourcePolicyAndReload(policy) {
      set({ config: await bridge.saveDataSourcePolicy(policy) });
      await reloadMarketData();
    },

    setRightPanel: (tab) => set((s) => ({ rightPanel: s.rightPanel === tab ? null : tab })),
    openRightPanel: (tab) => set({ rightPanel: tab }),
    setShowPineDrawer: (open) => set(open ? { showPineDrawer: true, showStrategyTester: false } : { showPineDrawer: false }),
    setShowStrategyTester: (open) => set(open ? { showStrategyTester: true, showPineDrawer: false } : { showStrategyTester: false }),
    setShowSearchModal: (open, initialQuery = '') => set({ showSearchModal: open, searchInitialQuery: open ? initialQuery : '' }),
    setShowSettingsModal: (open) => set({ showSettingsModal: open }),
    setShowIndicatorsModal: (open) => set({ showIndicatorsModal: open }),
  };
};
