// One function per command the page sends. A failed command rejects with the back end's
// error text (a string); nothing is retried. Without a host the browser-preview answers
// below stand in, and the commands marked as failing there are sent anyway and reject.

import { defaultConfig } from '../constants';
import type {
  AlertRecord,
  AppConfig,
  Candle,
  ChartEvent,
  ConnectionTestResult,
  DrawingAnalyticsRequest,
  DrawingAnalyticsResult,
  DrawingRecord,
  FundamentalOverview,
  IndicatorInstance,
  IndicatorResult,
  LayoutRecord,
  LoadMoreCandlesResponse,
  PineScriptRecord,
  PositionRecord,
  ProviderHealthStatus,
  QuoteSnapshot,
  SymbolNoteRecord,
  TickerInfo,
  WatchlistItem,
} from '../types';
import { candlesResponseOf } from './candleColumns';
import { indicatorResultsOf, isIndicatorColumns, decodeIndicatorColumns } from './indicatorColumns';
import { invokeHost, transportKind } from './transport';
import contract from './contract.json';

// Every command with the argument keys the back end reads and, for some, what a fresh
// store answers; the fake hosts answer from the same table.
export interface CommandContract {
  args: string[];
  sample?: Record<string, unknown>;
  empty?: unknown;
}
export const bridgeContract = contract as {
  commands: Record<string, CommandContract>;
  plugins: Record<string, CommandContract>;
  apiKeyPreview: { bullet: string; rules: { fromChars: number; head: number; bullets: number; tail: number }[] };
};

// What a fresh store answers to a command, when the table says.
export function freshStoreAnswer(cmd: string): unknown {
  const entry = bridgeContract.commands[cmd];
  if (!entry || !('empty' in entry)) throw new Error(`${cmd} has no fresh-store answer`);
  return structuredClone(entry.empty);
}

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

// The visible instances as the back end reads them.
const indicatorRequests = (instances: readonly IndicatorInstance[]) =>
  instances.filter((i) => i.visible).map((i) => ({ id: i.id, kind: i.kind, pane: i.pane, params: i.params }));

export interface ChartContext {
  thscode: string;
  timeframe: string;
  adjust: string;
}

export const PREVIEW_FUNDAMENTALS_NOTE = '请在桌面端配置扶摇 API Key 后查看财务与估值数据';

// A fundamentals answer with every section empty.
export function emptyFundamentalOverview(thscode: string, note: string | null): FundamentalOverview {
  return {
    thscode,
    reportPeriod: null,
    valuation: null,
    indicatorGroups: [],
    incomeRows: [],
    balanceRows: [],
    cashflowRows: [],
    valuationBasis: [],
    note,
  };
}

// Indicator results with the bars they were computed from: their count and fingerprint
// (barFingerprint); read over those bars, which the answer leaves to the caller.
export interface IndicatorsOfBars {
  bars: number;
  check: number;
  resultsOver(bars: readonly Candle[]): IndicatorResult[];
}

export function createBridge(invoke: Invoke, hasHost: boolean) {
  // Commands the browser preview answers itself (by default as a fresh store would).
  function call<T>(cmd: string, args: Record<string, unknown>, preview = () => freshStoreAnswer(cmd) as T): Promise<T> {
    if (!hasHost) return Promise.resolve(preview());
    return invoke(cmd, args) as Promise<T>;
  }
  // Commands that are sent even without a host (they reject there).
  function send<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke(cmd, args) as Promise<T>;
  }
  const empty = () => null;
  const none = <T>() => [] as T[];
  const ctxArgs = (c: ChartContext) => ({ thscode: c.thscode, timeframe: c.timeframe, adjust: c.adjust });

  return {
    hasHost,

    getConfig: () => call<AppConfig>('get_config', {}, defaultConfig),
    saveApiKey: (apiKey: string) => send<AppConfig>('save_api_key', { apiKey }),
    saveAlertWebhook: (webhookUrl: string) => send<AppConfig>('save_alert_webhook', { webhookUrl }),
    testAlertWebhook: (webhookUrl: string | null) => send<ConnectionTestResult>('test_alert_webhook', { webhookUrl }),
    saveTheme: (theme: string) => call<null>('save_theme', { theme }),
    saveColorScheme: (colorScheme: string) => call<null>('save_color_scheme', { colorScheme }),
    saveDataSourcePolicy: (policy: string) =>
      call<AppConfig>('save_data_source_policy', { policy }, () => ({ ...defaultConfig(), data_source_policy: policy })),
    getProviderHealth: () => call<ProviderHealthStatus[]>('get_provider_health', {}, none),
    resetProviderHealth: () => call<ProviderHealthStatus[]>('reset_provider_health', { provider: null }, none),
    saveFavoriteTools: (tools: string[]) => call<null>('save_favorite_tools', { tools }),
    testFuyaoConnection: (apiKey: string | null) => send<ConnectionTestResult>('test_fuyao_connection', { apiKey }),
    searchTickers: (query: string) => send<TickerInfo[]>('search_tickers', { query }),

    // Asked in columns (less text to carry and parse); an answer in the JSON form is taken as well.
    getCandles: (c: ChartContext, forceRefresh = false) =>
      send<Parameters<typeof candlesResponseOf>[0]>('get_candles', { ...ctxArgs(c), forceRefresh, format: 'columns' }).then(candlesResponseOf),
    loadMoreCandles: (c: ChartContext, beforeMs: number) =>
      call<LoadMoreCandlesResponse>('load_more_candles', { ...ctxArgs(c), beforeMs }, () => ({
        ...ctxArgs(c),
        candles: [] as Candle[],
        added_count: 0,
        has_more: false,
      })),
    pollSnapshotsNow: () => call<QuoteSnapshot[]>('poll_snapshots_now', { extraCodes: null }, none),
    setChartContext: (c: ChartContext) => call<null>('set_chart_context', ctxArgs(c)),
    getChartEvents: (thscode: string) => send<ChartEvent[]>('get_chart_events', { thscode }),
    getWatchlist: () => send<WatchlistItem[]>('get_watchlist'),
    saveWatchlist: (items: WatchlistItem[]) => send<WatchlistItem[]>('save_watchlist', { items }),

    getDrawings: (symbol: string) => call<DrawingRecord[]>('get_drawings', { symbol }),
    upsertDrawing: (drawing: DrawingRecord) => call<null>('upsert_drawing', { drawing }, empty),
    deleteDrawing: (id: string) => call<null>('delete_drawing', { id }),
    clearDrawings: (symbol: string) => call<null>('clear_drawings', { symbol }),
    replaceDrawings: (symbol: string, drawings: DrawingRecord[]) => call<null>('replace_drawings', { symbol, drawings }),

    getPineScripts: () => call<PineScriptRecord[]>('get_pine_scripts', {}),
    upsertPineScript: (script: PineScriptRecord) => call<null>('upsert_pine_script', { script }, empty),
    deletePineScript: (id: string) => call<null>('delete_pine_script', { id }),

    getAlerts: () => call<AlertRecord[]>('get_alerts', {}),
    upsertAlert: (alert: AlertRecord) => call<null>('upsert_alert', { alert }, empty),
    deleteAlert: (id: string) => call<null>('delete_alert', { id }),

    getSymbolNote: (symbol: string) => call<SymbolNoteRecord | null>('get_symbol_note', { symbol }),
    saveSymbolNote: (note: SymbolNoteRecord) => call<null>('save_symbol_note', { note }, empty),

    getLayouts: () => call<LayoutRecord[]>('get_layouts', {}),
    upsertLayout: (layout: LayoutRecord) => call<null>('upsert_layout', { layout }, empty),
    deleteLayout: (id: string) => call<null>('delete_layout', { id }),

    getPositions: () => call<PositionRecord[]>('get_positions', {}),
    upsertPosition: (position: PositionRecord) => call<null>('upsert_position', { position }, empty),
    deletePosition: (symbol: string) => call<null>('delete_position', { symbol }),

    // Asked in columns (the smaller answer); an answer in the JSON form is taken as well.
    computeIndicators(
      c: ChartContext,
      instances: readonly IndicatorInstance[],
      upColor: string,
      downColor: string,
      cutoffIndex: number | null = null,
    ): Promise<IndicatorResult[]> {
      const requests = indicatorRequests(instances);
      if (requests.length === 0) return Promise.resolve([]);
      const args = { ...ctxArgs(c), requests, upColor, downColor, cutoffIndex, format: 'columns' };
      return call<unknown>('compute_indicators', args, none).then(indicatorResultsOf);
    },
    // The same, answered only when the back end holds the context's bars in memory (null
    // otherwise): asked beside get_candles, checked against its bars.
    async computeIndicatorsIfCached(
      c: ChartContext,
      instances: readonly IndicatorInstance[],
      upColor: string,
      downColor: string,
      cutoffIndex: number | null = null,
    ): Promise<IndicatorsOfBars | null> {
      const requests = indicatorRequests(instances);
      if (requests.length === 0 || !hasHost) return null;
      const args = { ...ctxArgs(c), requests, upColor, downColor, cutoffIndex, format: 'columns', cachedOnly: true, barTimes: false };
      const answer = await invoke('compute_indicators', args);
      if (!isIndicatorColumns(answer)) return null;
      return {
        bars: answer.bars,
        check: answer.check,
        resultsOver: (bars) => decodeIndicatorColumns(answer, answer.times ?? bars.map((b) => b.time)),
      };
    },
    computeDrawingAnalytics(c: ChartContext, requests: DrawingAnalyticsRequest[], cutoffIndex: number | null = null): Promise<DrawingAnalyticsResult[]> {
      if (requests.length === 0) return Promise.resolve([]);
      return call<DrawingAnalyticsResult[]>('compute_drawing_analytics', { ...ctxArgs(c), requests, cutoffIndex }, none);
    },
    transformCandles: (c: ChartContext, style: string, cutoffIndex: number | null = null) =>
      call<Candle[]>('transform_candles', { ...ctxArgs(c), style, cutoffIndex }, none),
    getFundamentalOverview: (thscode: string) =>
      call<FundamentalOverview>('get_fundamental_overview', { thscode }, () => emptyFundamentalOverview(thscode, PREVIEW_FUNDAMENTALS_NOTE)),

    // Host plugins (the process restart and the updater).
    restartProcess: () => send<null>('plugin:process|restart'),
    checkForUpdate: () => send<UpdateInfo | null>('plugin:updater|check'),
    downloadAndInstallUpdate: () => send<null>('plugin:updater|download_and_install'),
    loadPageSettings: () => send<Record<string, string>>('plugin:page_settings|load'),
    savePageSetting: (key: string, value: string | null) => send<null>('plugin:page_settings|save', { key, value }),
  };
}

// The updater's answer to a check when an update is available.
export interface UpdateInfo {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
}

export type Bridge = ReturnType<typeof createBridge>;

export const bridge: Bridge = createBridge(invokeHost, transportKind !== 'none');
export const isDesktop = bridge.hasHost;
