import type { ProviderHealthStatus } from '../types';

export const PROVIDER_LABELS: Readonly<Record<string, string>> = {
  tickflow: 'TickFlow 历史',
  tencent: '腾讯行情',
  yahoo: 'Yahoo 全球',
  fuyao: '同花顺扶摇',
  sina_cn_minute: '新浪分钟线',
  binance: 'Binance 加密',
  okx: 'OKX 备源',
  sina_global: '新浪国际',
};

// "yahoo:us" reads "Yahoo 全球 (US)"; ids without a label show as they are.
export function providerLabel(id: string): string {
  const label = PROVIDER_LABELS[id];
  if (label) return label;
  const colon = id.indexOf(':');
  if (colon > 0) {
    const base = PROVIDER_LABELS[id.slice(0, colon)];
    if (base) return `${base} (${id.slice(colon + 1).toUpperCase()})`;
  }
  return id;
}

export type HealthTone = 'ok' | 'warn' | 'down';

export function healthTone(h: ProviderHealthStatus): HealthTone {
  if (!h.available) return 'down';
  return h.consecutive_failures > 0 ? 'warn' : 'ok';
}

export const HEALTH_COLORS: Readonly<Record<HealthTone, string>> = { ok: '#089981', warn: '#f59e0b', down: '#f23645' };

export function healthRightText(h: ProviderHealthStatus): string {
  if (!h.available) return `熔断 ${h.cooldown_remaining_secs}s`;
  if (h.last_latency_ms !== null && h.last_latency_ms !== undefined) return `${h.last_latency_ms}ms`;
  return '待命';
}

export function healthTooltip(h: ProviderHealthStatus): string {
  return h.last_error || `${providerLabel(h.provider)} 运行正常`;
}
