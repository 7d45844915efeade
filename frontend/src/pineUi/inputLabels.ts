// Chinese labels and explanations for the inputs of a widely shared scoring strategy that
// users bring themselves; the lookup applies to every script's inputs.

import type { PineInputMeta } from '../pine/pineTypes';

// [normalised title, variable, label, explanation]
export const PINE_INPUT_LABELS: readonly (readonly [string, string, string, string])[] = [
  ['core lookback', 'inputLookback', '核心回看根数', '打分时往回参考多少根 K 线。数值越大打分越稳、反应越慢；数值越小反应越灵敏。'],
  ['swing confirmation length', 'inputSwingLen', '波段确认长度', '确认一个波段高点或低点需要左右各多少根 K 线，越大识别出的波段越少越可靠。'],
  ['atr length', 'inputATRLen', 'ATR 周期', '计算平均真实波幅所用的 K 线根数，决定止损与区间宽度的波动基准。'],
  ['fast ema', 'inputEMAFast', '快速 EMA', '最短周期的指数均线，用来捕捉短线方向变化。'],
  ['mid ema', 'inputEMAMid', '中期 EMA', '中等周期的指数均线，用来判断中期趋势是否配合。'],
  ['slow ema', 'inputEMASlow', '慢速 EMA', '最长周期的指数均线，代表大方向，价格在其上方偏多、下方偏空。'],
  ['adx length', 'inputADXLen', 'ADX 周期', '衡量趋势强度的 ADX 指标周期，数值越大越平滑。'],
  ['score smoothing', 'inputSmooth', '评分平滑', '对综合评分做平滑的根数，越大信号越少、越不容易来回翻转。'],
  ['entry threshold', 'inputEntryThreshold', '入场阈值', '综合评分达到该值才提示入场，调高会减少信号、提高质量。'],
  ['strong entry threshold', 'inputStrongThreshold', '强势入场阈值', '评分超过该值视为强信号，会以更醒目的方式标记。'],
  ['exit threshold', 'inputExitThreshold', '离场阈值', '评分回落到该值以下时提示离场。'],
  ['bias edge', 'inputBiasEdge', '多空偏向边界', '评分高于或低于该边界才判定为偏多或偏空，中间视为中性。'],
  ['signal cooldown (bars)', 'inputCooldown', '信号冷却根数', '两次信号之间至少间隔多少根 K 线，避免短时间内重复提示。'],
  ['use higher-timeframe alignment', 'inputUseHTF', '启用大周期共振', '开启后只有大周期方向一致时才发出信号。'],
  ['higher-timeframe', 'inputHTF', '大周期', '用于共振判断的更高时间周期，例如日线图上参考周线。'],
  ['avoid choppy regime', 'inputAvoidChop', '过滤震荡行情', '开启后在无明显趋势的震荡阶段不发出入场信号。'],
  ['use session filter', 'inputUseSessionFilter', '启用时段过滤', '开启后只在下方允许的交易时段内发出信号。'],
  ['allowed session', 'inputSession', '允许交易时段', '允许发出信号的时间段（交易所时间），时段外的信号会被忽略。'],
  ['minimum r:r', 'inputMinRR', '最低盈亏比', '预期盈利与风险之比低于该值的机会不提示。'],
  ['base stop atr', 'inputStopATR', '初始止损 ATR 倍数', '初始止损距离入场价多少倍 ATR，越大止损越宽。'],
  ['trail atr', 'inputTrailATR', '跟踪止损 ATR 倍数', '跟踪止损与价格保持多少倍 ATR 的距离。'],
  ['trail lookback', 'inputTrailLookback', '跟踪止损回看根数', '计算跟踪止损时参考最近多少根 K 线的高低点。'],
  ['tp1 r multiple', 'inputRR1', '第一目标 R 倍数', '第一止盈目标为风险的多少倍。'],
  ['tp2 r multiple', 'inputRR2', '第二目标 R 倍数', '第二止盈目标为风险的多少倍。'],
  ['tp3 r multiple', 'inputRR3', '第三目标 R 倍数', '第三止盈目标为风险的多少倍。'],
  ['clear trade map on exit', 'inputResetPlanOnExit', '离场后清除交易计划', '开启后平仓时清除图上的入场、止损与目标线。'],
  ['trend', 'inputWeightTrend', '趋势权重', '趋势因素在综合评分中所占的比重。'],
  ['momentum', 'inputWeightMomentum', '动量权重', '动量因素在综合评分中所占的比重。'],
  ['structure', 'inputWeightStructure', '结构权重', '高低点结构在综合评分中所占的比重。'],
  ['participation', 'inputWeightParticipation', '量能参与权重', '成交量配合程度在综合评分中所占的比重。'],
  ['risk/reward', 'inputWeightRisk', '盈亏比权重', '盈亏比在综合评分中所占的比重。'],
  ['show demand/supply zones', 'inputShowZones', '显示供需区', '在图上画出识别到的需求区与供给区。'],
  ['zone memory', 'inputZoneDepth', '供需区保留数量', '图上最多保留多少个最近的供需区。'],
  ['zone width (atr)', 'inputZoneWidthATR', '供需区宽度（ATR）', '每个供需区的高度为多少倍 ATR。'],
  ['show liquidity sweep marks', 'inputShowSweepMarks', '显示扫流动性标记', '价格刺破前高前低后迅速收回时在图上标记。'],
  ['show ema ribbon', 'inputShowRibbon', '显示均线带', '在图上画出快、中、慢三条 EMA 组成的均线带。'],
  ['show trade map', 'inputShowTradeMap', '显示交易计划', '在图上画出入场价、止损与各止盈目标。'],
  ['color candles by bias', 'inputShowBarColor', '按多空偏向着色 K 线', '按当前偏多、偏空或中性给 K 线上色。'],
  ['show bias background', 'inputShowBackground', '显示偏向背景', '按多空偏向给图表背景着浅色。'],
  ['show marker shapes', 'inputShowSignalMarkers', '显示信号图形', '在信号出现的 K 线上画出箭头等标记。'],
  ['show detailed signal tags', 'inputShowSignalTags', '显示信号详情标签', '在信号旁显示评分等详细文字。'],
  ['show dashboard', 'inputShowDashboard', '显示仪表盘', '在图表角落显示汇总各项评分的体检表。'],
  ['dashboard mode', 'inputDashMode', '仪表盘模式', '仪表盘显示的详细程度，简洁或完整。'],
  ['position', 'inputDashPosition', '仪表盘停靠位置', '固定体检表停靠在图表的哪个角落（如右上角、左上角、右下角等）。'],
  ['text size', 'inputDashSize', '仪表盘文字大小', '仪表盘中文字的字号。'],
  ['hud bar offset', 'inputHudBarsOffset', '信息栏偏移根数', '图上信息栏相对最新 K 线向右偏移多少根。'],
  ['entry alerts', 'inputAlertEntries', '入场提醒', '出现入场信号时触发提醒。'],
  ['strong signal alerts', 'inputAlertStrong', '强信号提醒', '出现强势信号时触发提醒。'],
  ['exit alerts', 'inputAlertExits', '离场提醒', '出现离场信号时触发提醒。'],
  ['sweep alerts', 'inputAlertSweeps', '扫流动性提醒', '出现扫流动性形态时触发提醒。'],
];

const normalise = (s: unknown) => (typeof s === 'string' ? s.trim().replace(/\s+/g, ' ').toLowerCase() : '');
const byTitle = new Map(PINE_INPUT_LABELS.map((r) => [r[0], r]));
const byVar = new Map(PINE_INPUT_LABELS.map((r) => [r[1], r]));

export function inputLabelOf(meta: Pick<PineInputMeta, 'title' | 'name' | 'varId' | 'tooltip'>): { label: string; explanation: string } {
  const row = byTitle.get(normalise(meta.title)) ?? byTitle.get(normalise(meta.name)) ?? (meta.varId ? byVar.get(meta.varId) : undefined);
  if (row) return { label: row[2], explanation: row[3] };
  return { label: meta.title || meta.name, explanation: meta.tooltip ?? '' };
}
