// Pure parts of the inputs dialog: the form's values, value parsing per input type, time
// inputs in China time, and the strategy properties.

import type { PineInputMeta, StrategyReport } from '../pine/pineTypes';

export const STRATEGY_PREFIX = '__strategy_';
const CHINA_MS = 28_800_000;
const pad = (n: number, w = 2) => String(n).padStart(w, '0');

export function initialForm(metas: PineInputMeta[], inputs: Record<string, unknown>): Record<string, unknown> {
  const form: Record<string, unknown> = {};
  for (const m of metas) form[m.id] = m.id in inputs ? inputs[m.id] : m.defval;
  for (const [k, v] of Object.entries(inputs)) if (k.startsWith(STRATEGY_PREFIX)) form[k] = v;
  return form;
}

export function defaultsForm(metas: PineInputMeta[]): Record<string, unknown> {
  return Object.fromEntries(metas.map((m) => [m.id, m.defval]));
}

// "int": the leading whole number (0 without one); "float": the leading decimal; empty stays "".
export function parseNumberField(text: string, type: 'int' | 'float'): number | '' {
  if (text.trim() === '') return '';
  const m = (type === 'int' ? /^\s*[-+]?\d+/ : /^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?/).exec(text);
  const v = m ? Number(m[0]) : NaN;
  return Number.isFinite(v) ? v : 0;
}

export function timeFields(ms: number): { date: string; time: string } {
  const d = new Date(ms + CHINA_MS);
  return {
    date: `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`,
    time: `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`,
  };
}

// The epoch ms of a China-time date and time; null when the date does not read.
export function timeFromFields(date: string, time: string): number | null {
  const dm = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!dm) return null;
  const tm = /^(\d{2}):(\d{2})$/.exec(time);
  const [h, min] = tm ? [Number(tm[1]), Number(tm[2])] : [0, 0];
  const utc = Date.UTC(Number(dm[1]), Number(dm[2]) - 1, Number(dm[3]), h, min);
  return Number.isFinite(utc) ? utc - CHINA_MS : null;
}

export function colourInputValue(v: unknown): string {
  return typeof v === 'string' && v.startsWith('#') ? v.slice(0, 7) : '#2962ff';
}

export interface StrategyProperty {
  key: string;
  label: string;
  kind: 'number' | 'choice';
  min?: number;
  step?: number;
  choices?: [string, string][];
  shown(r: StrategyReport | null): unknown;
  stored(v: string): unknown;
}

const numOr = (v: string, fallback: number) => (v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : fallback);

export const STRATEGY_PROPERTIES: readonly StrategyProperty[] = [
  {
    key: '__strategy_initial_capital',
    label: '初始资金 (¥)',
    kind: 'number',
    min: 100,
    step: 10_000,
    shown: (r) => r?.initialCapital,
    stored: (v) => numOr(v, 0),
  },
  {
    key: '__strategy_default_qty_type',
    label: '默认下单方式',
    kind: 'choice',
    choices: [
      ['fixed', '固定股数'],
      ['cash', '固定金额'],
      ['percent_of_equity', '权益百分比 (%)'],
    ],
    shown: (r) => r?.defaultQtyType ?? 'fixed',
    stored: (v) => v,
  },
  {
    key: '__strategy_default_qty_value',
    label: '',
    kind: 'number',
    min: 0.01,
    step: 1,
    shown: (r) => r?.defaultQtyValue ?? 1,
    stored: (v) => numOr(v, 0) || 1,
  },
  {
    key: '__strategy_commission_type',
    label: '手续费',
    kind: 'choice',
    choices: [
      ['percent', '百分比 (%)'],
      ['cash_per_order', '每笔固定 (¥)'],
      ['cash_per_contract', '每股固定 (¥)'],
    ],
    shown: (r) => r?.commissionType ?? 'percent',
    stored: (v) => v,
  },
  { key: '__strategy_commission_value', label: '', kind: 'number', min: 0, step: 0.01, shown: (r) => r?.commissionValue ?? 0, stored: (v) => numOr(v, 0) },
  { key: '__strategy_slippage', label: '滑点 (跳 / 0.01元)', kind: 'number', min: 0, step: 1, shown: (r) => r?.slippage ?? 0, stored: (v) => numOr(v, 0) },
  {
    key: '__strategy_pyramiding',
    label: '金字塔加仓上限',
    kind: 'number',
    min: 1,
    step: 1,
    shown: (r) => r?.pyramiding ?? 1,
    stored: (v) => Math.max(1, Math.floor(numOr(v, 1)) || 1),
  },
];

export function money(v: number): string {
  return `¥${v.toLocaleString('en-US', { maximumFractionDigits: 2 })}`;
}

// Consecutive inputs of one group form a section.
export function groupSections(metas: PineInputMeta[]): { group: string | null; metas: PineInputMeta[] }[] {
  const out: { group: string | null; metas: PineInputMeta[] }[] = [];
  for (const m of metas) {
    const g = m.group?.trim() || null;
    const last = out[out.length - 1];
    if (last && last.group === g) last.metas.push(m);
    else out.push({ group: g, metas: [m] });
  }
  return out;
}
