// Texts of the chart legend: volumes, the data-source badge, timeframe labels and the
// parameter text of indicator and Pine rows.

import type { PineInputMeta } from '../pine/pineTypes';

export function formatLegendVolume(v: number): string {
  if (!Number.isFinite(v)) return '--';
  if (v >= 1e8) return `${(v / 1e8).toFixed(2)}亿`;
  if (v >= 1e6) return `${(v / 1e6).toFixed(2)}M`;
  if (v >= 1e4) return `${(v / 1e4).toFixed(2)}万`;
  return String(Math.round(v));
}

// A sub-pane scale value: large ones compacted as the legend writes volumes ("20.00亿",
// "-3.52M"), the rest with 2 decimals, so that OBV-sized numbers keep the scale narrow.
export function formatScaleValue(v: number): string {
  if (!Number.isFinite(v)) return '';
  const a = Math.abs(v);
  if (a < 1e4) return v.toFixed(2);
  return `${v < 0 ? '-' : ''}${formatLegendVolume(a)}`;
}

const SOURCE_TEXT: Record<string, [string, string]> = {
  '': ['行情加载中', '行情加载中'],
  demo: ['演示行情 · 网络异常', '演示行情 · 网络异常'],
  tickflow: ['TickFlow · 含实时', 'TickFlow 历史'],
  tencent: ['腾讯行情 · 含实时', '腾讯日K'],
  yahoo: ['Yahoo · 含实时', 'Yahoo 行情'],
  fuyao: ['扶摇同源 · 含实时', '扶摇行情'],
  binance: ['Binance/OKX 实时', 'Binance/OKX 实时'],
  okx: ['OKX 实时', 'OKX 实时'],
  sina_global: ['新浪国际实时', '新浪国际实时'],
  sina: ['新浪分钟线', '新浪分钟线'],
  cache: ['缓存 · 含实时', '本地缓存'],
};

export function sourceBadgeText(source: string, liveMerged: boolean): string {
  const t = SOURCE_TEXT[source];
  return t ? t[liveMerged ? 0 : 1] : source;
}

const TIMEFRAME_LABELS: Record<string, string> = {
  '1m': '1分',
  '2m': '2分',
  '3m': '3分',
  '5m': '5分',
  '10m': '10分',
  '15m': '15分',
  '30m': '30分',
  '45m': '45分',
  '60m': '1小时',
  '2h': '2小时',
  '3h': '3小时',
  '4h': '4小时',
  '1d': '1天',
  '1w': '1周',
  '1M': '1月',
  '3M': '3月',
  '6M': '6月',
  '12M': '12月',
};

export const timeframeLabel = (id: string): string => TIMEFRAME_LABELS[id] ?? id;

export function indicatorParamText(kind: string, params: Readonly<Record<string, number>>): string {
  if (kind === 'VRVP' || kind === 'SVP') return `${params.rowSize ?? 24}行 VA ${params.vaPercent ?? 70}%`;
  return Object.values(params).join(' ');
}

// The first twelve inputs of a Pine script (values keyed by the input's id), the current
// value else the default; booleans and empty values are left out.
export function pineInputText(metas: readonly Pick<PineInputMeta, 'id' | 'defval'>[], inputs: Readonly<Record<string, unknown>>): string {
  const parts: string[] = [];
  for (const meta of metas.slice(0, 12)) {
    const id = meta.id;
    const value = id && id in inputs ? inputs[id] : meta.defval;
    if (typeof value === 'boolean' || value === undefined || value === null) continue;
    const text = String(value);
    if (text !== '') parts.push(text);
  }
  return parts.join(' ');
}

// "+1.23万", "-4.50亿", "+400".
export function formatSignedAmount(v: number): string {
  const sign = v >= 0 ? '+' : '-';
  const a = Math.abs(v);
  if (a >= 1e8) return `${sign}${(a / 1e8).toFixed(2)}亿`;
  if (a >= 1e4) return `${sign}${(a / 1e4).toFixed(2)}万`;
  return `${sign}${Math.round(a)}`;
}
