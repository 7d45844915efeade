// Records exchanged with the back end. Stored records keep their snake_case field names.

export type Theme = 'light' | 'dark';
export type ColorScheme = 'intl' | 'cn';
export type Adjust = 'none' | 'forward' | 'backward';

export interface TickerInfo {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
  currency: string;
}

export interface WatchlistItem {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
}

export interface AppConfig {
  has_api_key: boolean;
  api_key_preview: string;
  theme: string;
  default_symbol: string;
  color_scheme: string;
  favorite_tools: string[];
  alert_webhook_url: string;
  data_source_policy: string;
}

export interface Candle {
  time: number;
  date_ms: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  turnover: number;
}

// The bar under the crosshair, with its change from the previous close.
export interface HoveredBar extends Candle {
  change: number;
  changePct: number;
}

export interface CandlesResponse {
  thscode: string;
  timeframe: string;
  adjust: string;
  source: string;
  live_merged: boolean;
  note: string | null;
  candles: Candle[];
}

export interface LoadMoreCandlesResponse {
  thscode: string;
  timeframe: string;
  adjust: string;
  candles: Candle[];
  added_count: number;
  has_more: boolean;
}

export interface QuoteSnapshot {
  thscode: string;
  ticker: string;
  last_price: number;
  price_change: number;
  price_change_ratio_pct: number;
  open_price: number;
  high_price: number;
  low_price: number;
  prev_price: number;
  volume: number;
  turnover: number;
  timestamp: number | null;
  // Made up by the back end's demo data because no source answered.
  demo?: boolean;
}

export interface ProviderHealthStatus {
  provider: string;
  available: boolean;
  consecutive_failures: number;
  cooldown_remaining_secs: number;
  last_latency_ms: number | null;
  last_error: string | null;
}

export interface ConnectionTestResult {
  ok: boolean;
  message: string;
  latency_ms: number;
}

export interface ChartEvent {
  time: number;
  kind: string;
  title: string;
  detail: string;
}

export interface FundamentalOverview {
  thscode: string;
  reportPeriod: string | null;
  valuation: Record<string, number | null> | null;
  indicatorGroups: { ability: string; label: string; items: { id: string; label: string; value: string }[] }[];
  incomeRows: FinancialRow[];
  balanceRows: FinancialRow[];
  cashflowRows: FinancialRow[];
  valuationBasis: {
    periodEndSec: number;
    netProfitAnn: number | null;
    equity: number | null;
    revenueAnn: number | null;
    cashflowAnn: number | null;
  }[];
  note: string | null;
}

export interface FinancialRow {
  periodLabel: string;
  metrics: [string, number | null][];
}

export interface DrawingPoint {
  time: number;
  price: number;
}

export interface DrawingStyle {
  color: string;
  lineWidth: number;
  lineStyle: string;
  [key: string]: unknown;
}

export interface DrawingRecord {
  id: string;
  symbol: string;
  layout_id: string;
  tool_type: string;
  points: DrawingPoint[];
  style: DrawingStyle;
  locked: boolean;
  visible: boolean;
  created_at: number;
  updated_at: number;
}

export type AlertCondition = 'price_above' | 'price_below' | 'pct_above' | 'pct_below';

export interface AlertRecord {
  id: string;
  symbol: string;
  name: string;
  condition: AlertCondition;
  threshold: number;
  note: string;
  enabled: boolean;
  triggered_at: number | null;
  created_at: number;
}

export interface TriggeredAlert {
  id: string;
  alert_id: string;
  symbol: string;
  name: string;
  message: string;
  timestamp: number;
}

export interface PositionRecord {
  symbol: string;
  cost_price: number;
  quantity: number;
  note: string;
  updated_at: number;
}

export interface SymbolNoteRecord {
  symbol: string;
  content: string;
  updated_at: number;
}

export interface PineScriptRecord {
  id: string;
  name: string;
  source: string;
  enabled: boolean;
  params: unknown;
  updated_at: number;
}

export interface IndicatorInstance {
  id: string;
  kind: string;
  name: string;
  pane: 'main' | 'sub';
  visible: boolean;
  params: Record<string, number>;
}

export interface IndicatorRequest {
  id: string;
  kind: string;
  pane: string;
  params: Record<string, number>;
}

export interface SeriesPoint {
  time: number;
  value: number | null;
  color?: string;
}

export interface IndicatorSeries {
  label: string;
  color: string;
  style: 'line' | 'histogram' | 'dots';
  line_width: number;
  data: SeriesPoint[];
}

export interface IndicatorResult {
  id: string;
  kind: string;
  pane: string;
  series: IndicatorSeries[];
}

export interface DrawingAnalyticsRequest {
  id: string;
  kind: string;
  t1: number;
  t2?: number | null;
  numBins?: number | null;
}

export interface VolumeProfileBin {
  priceLow: number;
  priceHigh: number;
  priceMid: number;
  upVolume: number;
  downVolume: number;
  totalVolume: number;
}

export interface VolumeProfile {
  bins: VolumeProfileBin[];
  pocPrice: number;
  pocVolume: number;
  vahPrice: number;
  valPrice: number;
  totalVolume: number;
  minPrice: number;
  maxPrice: number;
}

export interface AvwapPoint {
  time: number;
  vwap: number;
  upper: number;
  lower: number;
}

export interface DrawingAnalyticsResult {
  id: string;
  kind: string;
  frvp?: VolumeProfile;
  avwap?: AvwapPoint[];
}

export interface MountedPineRef {
  scriptId: string | null;
  name: string;
  code: string;
  inputs: Record<string, unknown>;
  visible: boolean;
}

export interface LayoutConfig {
  activeSymbol?: TickerInfo;
  timeframe?: string;
  adjust?: string;
  chartStyle?: string;
  priceScaleMode?: string;
  autoScale?: boolean;
  splitLayout?: string;
  showVolume?: boolean;
  showEvents?: boolean;
  indicators?: IndicatorInstance[];
  mountedPineRefs?: MountedPineRef[];
}

export interface LayoutRecord {
  id: string;
  name: string;
  config: LayoutConfig;
  updated_at: number;
}

// Event payloads.
export interface SnapshotsUpdatedPayload {
  snapshots: QuoteSnapshot[];
  timestamp: number;
}

export interface LiveBarPayload {
  thscode: string;
  timeframe: string;
  adjust: string;
  candle: Candle;
  is_new_bar: boolean;
}

export interface AlertsTriggeredPayload {
  triggered: TriggeredAlert[];
  alerts: AlertRecord[];
}
