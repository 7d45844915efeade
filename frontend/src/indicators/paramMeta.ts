// Field metadata of every indicator parameter key: label, step, bounds, decimal or whole,
// and the choices of the keys that are choices.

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

export const INDICATOR_PARAM_META: Readonly<Record<string, ParamMeta>> = {
  period: { label: '周期长度', step: 1, min: 1, max: 500, decimal: false },
  p1: { label: '均线 1 周期', step: 1, min: 1, max: 500, decimal: false },
  p2: { label: '均线 2 周期', step: 1, min: 1, max: 500, decimal: false },
  p3: { label: '均线 3 周期', step: 1, min: 1, max: 500, decimal: false },
  p4: { label: '均线 4 周期', step: 1, min: 1, max: 500, decimal: false },
  window: { label: '窗口长度', step: 1, min: 2, max: 500, decimal: false },
  offset: { label: '偏移系数 (Offset)', step: 0.05, min: 0, max: 1, decimal: true },
  sigma: { label: '平滑系数 (Sigma)', step: 0.5, min: 0.5, max: 50, decimal: true },
  mult: { label: '倍数 / 标准差系数', step: 0.1, min: 0.1, max: 20, decimal: true },
  step: { label: '加速因子步长 (Step)', step: 0.01, min: 0.005, max: 0.5, decimal: true },
  max: { label: '最大加速因子 (Max)', step: 0.05, min: 0.05, max: 1, decimal: true },
  tenkan: { label: '转换线周期 (Tenkan)', step: 1, min: 1, max: 200, decimal: false },
  kijun: { label: '基准线周期 (Kijun)', step: 1, min: 1, max: 200, decimal: false },
  senkouB: { label: '先行带 B 周期 (Senkou B)', step: 1, min: 1, max: 300, decimal: false },
  lookback: { label: '回看 K 线根数', step: 5, min: 5, max: 1000, decimal: false },
  deviation: { label: '最小转向幅度 (%)', step: 0.5, min: 0.5, max: 50, decimal: true },
  bars: { label: '滚动 K 线根数', step: 1, min: 1, max: 500, decimal: false },
  fast: { label: '快线周期 (Fast)', step: 1, min: 1, max: 200, decimal: false },
  slow: { label: '慢线周期 (Slow)', step: 1, min: 1, max: 300, decimal: false },
  signal: { label: '信号线周期 (Signal)', step: 1, min: 1, max: 200, decimal: false },
  n: { label: 'RSV 周期 (N)', step: 1, min: 1, max: 200, decimal: false },
  m1: { label: 'K 值平滑周期 (M1)', step: 1, min: 1, max: 100, decimal: false },
  m2: { label: 'D 值平滑周期 (M2)', step: 1, min: 1, max: 100, decimal: false },
  k: { label: '%K 周期', step: 1, min: 1, max: 200, decimal: false },
  d: { label: '%D 周期', step: 1, min: 1, max: 100, decimal: false },
  smooth: { label: '平滑周期 (Smooth)', step: 1, min: 1, max: 100, decimal: false },
  rsiPeriod: { label: 'RSI 周期', step: 1, min: 1, max: 200, decimal: false },
  stochPeriod: { label: '随机周期 (Stoch)', step: 1, min: 1, max: 200, decimal: false },
  percent: { label: '轨道偏移百分比 (%)', step: 0.5, min: 0.5, max: 50, decimal: true },
  bbLen: { label: '布林带周期 (BB Length)', step: 1, min: 2, max: 200, decimal: false },
  kcLen: { label: '肯特纳周期 (KC Length)', step: 1, min: 2, max: 200, decimal: false },
  ma: { label: '均线平滑周期 (MA)', step: 1, min: 1, max: 200, decimal: false },
  rowSize: { label: '价格行数 (Row Size)', step: 2, min: 8, max: 200, decimal: false },
  vaPercent: { label: '价值区占比 (VA %)', step: 1, min: 10, max: 100, decimal: false },
  widthPct: { label: '分布图宽度 (%)', step: 5, min: 10, max: 95, decimal: false },
  placement: { label: '显示位置 (Placement)', step: 1, min: 0, max: 1, decimal: false, choices: [{ value: 0, label: '右侧 (Right)' }, { value: 1, label: '左侧 (Left)' }] },
  volMode: { label: '成交量模式 (Volume)', step: 1, min: 0, max: 2, decimal: false, choices: [{ value: 0, label: '涨跌分色 (Up/Down)' }, { value: 1, label: '总成交量 (Total)' }, { value: 2, label: '净量差 (Delta)' }] },
  sessionMode: { label: '时段周期 (Session)', step: 1, min: 0, max: 5, decimal: false, choices: [{ value: 0, label: '自动适配 (Auto)' }, { value: 1, label: '按交易日 (Day)' }, { value: 2, label: '按周 (Week)' }, { value: 3, label: '按月 (Month)' }, { value: 4, label: '按季度 (Quarter)' }, { value: 5, label: '按年 (Year)' }] },
  extendPoc: { label: '延伸 POC 控制线', step: 1, min: 0, max: 1, decimal: false, choices: [{ value: 1, label: '开启' }, { value: 0, label: '关闭' }] },
  extendNakedPoc: { label: '延伸未回测裸 POC', step: 1, min: 0, max: 1, decimal: false, choices: [{ value: 1, label: '开启' }, { value: 0, label: '关闭' }] },
  showVaLines: { label: '显示 VAH / VAL 边界线', step: 1, min: 0, max: 1, decimal: false, choices: [{ value: 1, label: '显示' }, { value: 0, label: '隐藏' }] },
};

// A key without metadata shows under its own name, step 1, minimum 0 and no maximum.
export function paramMetaOf(key: string): ParamMeta {
  return INDICATOR_PARAM_META[key] ?? { label: key, step: 1, min: 0, decimal: false };
}
