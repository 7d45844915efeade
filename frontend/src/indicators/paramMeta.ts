// Field metadata of every indicator parameter key: label, step, bounds, decimal or whole,
// and the choices of the keys that are choices.

import indicatorParams from './indicatorParams.json';

export interface ParamChoice {
  value: number;
  label: string;
}

export interface ParamMeta {
  label: string;
  step: number;
  min: number;
  max?: number;
  decimal: boolean;
  choices?: readonly ParamChoice[];
}

// Bounds (and whether a key is whole) come from indicatorParams.json, which the back end
// follows too; labels, steps and choices are the dialog's own.
type ParamField = Pick<ParamMeta, 'label' | 'step' | 'choices'>;
const PARAM_BOUNDS: Readonly<Record<string, { min: number; max: number; whole: boolean }>> = indicatorParams.bounds;

const PARAM_FIELDS: Readonly<Record<string, ParamField>> = {
  period: { label: '周期长度', step: 1 },
  p1: { label: '均线 1 周期', step: 1 },
  p2: { label: '均线 2 周期', step: 1 },
  p3: { label: '均线 3 周期', step: 1 },
  p4: { label: '均线 4 周期', step: 1 },
  window: { label: '窗口长度', step: 1 },
  offset: { label: '偏移系数 (Offset)', step: 0.05 },
  sigma: { label: '平滑系数 (Sigma)', step: 0.5 },
  mult: { label: '倍数 / 标准差系数', step: 0.1 },
  step: { label: '加速因子步长 (Step)', step: 0.01 },
  max: { label: '最大加速因子 (Max)', step: 0.05 },
  tenkan: { label: '转换线周期 (Tenkan)', step: 1 },
  kijun: { label: '基准线周期 (Kijun)', step: 1 },
  senkouB: { label: '先行带 B 周期 (Senkou B)', step: 1 },
  lookback: { label: '回看 K 线根数', step: 5 },
  deviation: { label: '最小转向幅度 (%)', step: 0.5 },
  bars: { label: '滚动 K 线根数', step: 1 },
  fast: { label: '快线周期 (Fast)', step: 1 },
  slow: { label: '慢线周期 (Slow)', step: 1 },
  signal: { label: '信号线周期 (Signal)', step: 1 },
  n: { label: 'RSV 周期 (N)', step: 1 },
  m1: { label: 'K 值平滑周期 (M1)', step: 1 },
  m2: { label: 'D 值平滑周期 (M2)', step: 1 },
  k: { label: '%K 周期', step: 1 },
  d: { label: '%D 周期', step: 1 },
  smooth: { label: '平滑周期 (Smooth)', step: 1 },
  rsiPeriod: { label: 'RSI 周期', step: 1 },
  stochPeriod: { label: '随机周期 (Stoch)', step: 1 },
  percent: { label: '轨道偏移百分比 (%)', step: 0.5 },
  bbLen: { label: '布林带周期 (BB Length)', step: 1 },
  kcLen: { label: '肯特纳周期 (KC Length)', step: 1 },
  ma: { label: '均线平滑周期 (MA)', step: 1 },
  rowSize: { label: '价格行数 (Row Size)', step: 2 },
  vaPercent: { label: '价值区占比 (VA %)', step: 1 },
  widthPct: { label: '分布图宽度 (%)', step: 5 },
  placement: {
    label: '显示位置 (Placement)',
    step: 1,
    choices: [
      { value: 0, label: '右侧 (Right)' },
      { value: 1, label: '左侧 (Left)' },
    ],
  },
  volMode: {
    label: '成交量模式 (Volume)',
    step: 1,
    choices: [
      { value: 0, label: '涨跌分色 (Up/Down)' },
      { value: 1, label: '总成交量 (Total)' },
      { value: 2, label: '净量差 (Delta)' },
    ],
  },
  sessionMode: {
    label: '时段周期 (Session)',
    step: 1,
    choices: [
      { value: 0, label: '自动适配 (Auto)' },
      { value: 1, label: '按交易日 (Day)' },
      { value: 2, label: '按周 (Week)' },
      { value: 3, label: '按月 (Month)' },
      { value: 4, label: '按季度 (Quarter)' },
      { value: 5, label: '按年 (Year)' },
    ],
  },
  extendPoc: {
    label: '延伸 POC 控制线',
    step: 1,
    choices: [
      { value: 1, label: '开启' },
      { value: 0, label: '关闭' },
    ],
  },
  extendNakedPoc: {
    label: '延伸未回测裸 POC',
    step: 1,
    choices: [
      { value: 1, label: '开启' },
      { value: 0, label: '关闭' },
    ],
  },
  showVaLines: {
    label: '显示 VAH / VAL 边界线',
    step: 1,
    choices: [
      { value: 1, label: '显示' },
      { value: 0, label: '隐藏' },
    ],
  },
};

export const INDICATOR_PARAM_META: Readonly<Record<string, ParamMeta>> = Object.fromEntries(
  Object.entries(PARAM_FIELDS).map(([key, field]) => {
    const { min, max, whole } = PARAM_BOUNDS[key];
    return [key, { ...field, min, max, decimal: !whole }];
  }),
);

// A key without metadata shows under its own name, step 1, minimum 0 and no maximum.
export function paramMetaOf(key: string): ParamMeta {
  return INDICATOR_PARAM_META[key] ?? { label: key, step: 1, min: 0, decimal: false };
}
