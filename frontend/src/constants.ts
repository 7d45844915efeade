import type { AppConfig, TickerInfo } from './types';

export const APP_VERSION = '0.2.0';

export const DEFAULT_FAVORITE_TOOLS: readonly string[] = ['rectangle', 'text_note', 'price_range', 'horizontal_line', 'fib_retracement', 'trend_line'];

export const DEFAULT_TICKER: TickerInfo = {
  thscode: '300750.SZ',
  ticker: '300750',
  name: '宁德时代',
  exchange: 'SZSE',
  asset_type: 'a-share',
  currency: 'CNY',
};

export const COMPARE_PALETTE: readonly string[] = ['#f59e0b', '#a855f7', '#06b6d4', '#ec4899', '#22c55e'];

export function defaultConfig(): AppConfig {
  return {
    has_api_key: false,
    api_key_preview: '',
    theme: 'light',
    default_symbol: '300750.SZ',
    color_scheme: 'intl',
    favorite_tools: [...DEFAULT_FAVORITE_TOOLS],
    alert_webhook_url: '',
    data_source_policy: 'auto',
  };
}

export const UP_COLOR = '#089981';
export const DOWN_COLOR = '#f23645';

export function upDownColors(scheme: string): { upColor: string; downColor: string } {
  return scheme === 'cn' ? { upColor: DOWN_COLOR, downColor: UP_COLOR } : { upColor: UP_COLOR, downColor: DOWN_COLOR };
}

export interface TimeframeEntry {
  id: string;
  label: string;
  barLabel: string;
  aliases: readonly string[];
}

export interface TimeframeGroup {
  title: string;
  items: readonly TimeframeEntry[];
}

const tf = (id: string, label: string, barLabel: string, ...aliases: string[]): TimeframeEntry => ({
  id,
  label,
  barLabel,
  aliases,
});

export const TIMEFRAME_GROUPS: readonly TimeframeGroup[] = [
  {
    title: '分',
    items: [
      tf('1m', '1分', '1分', '1m', '1min', '1分'),
      tf('2m', '2分', '2分', '2m', '2min', '2分'),
      tf('3m', '3分', '3分', '3m', '3min', '3分'),
      tf('5m', '5分', '5分', '5m', '5min', '5分'),
      tf('10m', '10分', '10分', '10m', '10min', '10分'),
      tf('15m', '15分', '15分', '15m', '15min', '15分'),
      tf('30m', '30分', '30分', '30m', '30min', '30分'),
      tf('45m', '45分', '45分', '45m', '45min', '45分'),
    ],
  },
  {
    title: '小时',
    items: [
      tf('60m', '1小时', '1小时', '60m', '1h', '1小时', '60分'),
      tf('2h', '2小时', '2小时', '2h', '120m', '2小时'),
      tf('3h', '3小时', '3小时', '3h', '180m', '3小时'),
      tf('4h', '4小时', '4小时', '4h', '240m', '4小时'),
    ],
  },
  {
    title: '天',
    items: [
      tf('1d', '1天', '天', '1d', 'd', 'day', '1天', '天', '日'),
      tf('1w', '1周', '周', '1w', 'w', 'week', '1周', '周'),
      tf('1M', '1月', '月', '1mth', '1mo', '1月', '月'),
      tf('3M', '3月', '3月', '3mth', '3mo', '3月', '季'),
      tf('6M', '6月', '6月', '6mth', '6mo', '6月', '半年'),
      tf('12M', '12月', '12月', '12mth', '1y', '12月', '年'),
    ],
  },
];

export const TIMEFRAMES: readonly TimeframeEntry[] = TIMEFRAME_GROUPS.flatMap((g) => g.items);
export const TIMEFRAME_BY_ID: ReadonlyMap<string, TimeframeEntry> = new Map(TIMEFRAMES.map((t) => [t.id, t]));

// Every key the page keeps in local storage; each is read and written only by its owner.
export const LOCAL_STORAGE_KEYS = {
  favoriteTimeframes: 'tamsek_favorite_timeframes',
  subpaneFractions: 'tamsek_subpane_fractions',
  watchlists: 'quorvel_watchlists_v1',
  watchlistFlags: 'quorvel_watchlist_flags_v1',
  rightPanelWidth: 'tamsek_right_panel_width',
  favoriteIndicators: 'tamsek_favorite_indicators_v1',
  pineDrawerWidth: 'tamsek_pine_drawer_width',
} as const;
