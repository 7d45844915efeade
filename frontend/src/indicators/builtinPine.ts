// Editable Pine Script v5 text for a built-in indicator on the chart.

import { INDICATOR_BY_KIND } from './catalog';

export interface BuiltinIndicatorLike {
  kind: string;
  name: string;
  pane: string;
  params: Readonly<Record<string, unknown>>;
}

// A Pine string literal: the text in double quotes with backslash escapes.
export function pineString(text: string): string {
  const escaped = text
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\n')
    .replace(/\r/g, '\\r')
    .replace(/\t/g, '\\t')
    .replace(/[\u2028\u2029]/g, ' ');
  return `"${escaped}"`;
}

// Text placed in a line comment stays on that line.
function commentText(text: string): string {
  return text.replace(/[\r\n\u2028\u2029]+/g, ' ');
}

const num = (n: number) => String(n);
const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

type Bound = ['minval' | 'step', number];
// One `input.int` / `input.float` line of a generated script, bound to a parameter key.
interface PineInput {
  variable: string;
  key: string;
  decimal: boolean;
  label: string;
  bound?: Bound;
}

// One `plot(...)` call.
interface PlotCall {
  expr: string;
  title: string;
  color: string;
  width?: number;
  assign?: string;
  histogram?: boolean;
}

const int = (variable: string, key: string, label: string, bound?: Bound): PineInput => ({
  variable,
  key,
  decimal: false,
  label,
  bound,
});
const float = (variable: string, key: string, label: string, bound?: Bound): PineInput => ({
  variable,
  key,
  decimal: true,
  label,
  bound,
});
const minval1 = (variable: string, key: string, label: string) => int(variable, key, label, ['minval', 1]);

function plotLine(p: PlotCall): string {
  const tail = p.histogram ? ', style=plot.style_histogram' : p.width !== undefined ? `, linewidth=${p.width}` : '';
  return `${p.assign ? `${p.assign} = ` : ''}plot(${p.expr}, ${pineString(p.title)}, color=${p.color}${tail})`;
}
const plot = (expr: string, title: string, color: string, width?: number): string => plotLine({ expr, title, color, width });
const hline = (level: number, title: string, color: string) => `hline(${num(level)}, ${pineString(title)}, color=${color})`;
const fill = (color: string, transparency: number) => `fill(p1, p2, color=color.new(${color}, ${transparency}))`;

// Upper, middle and lower band with a fill between the outer two.
function bands(upper: string, middle: string, lower: string, edge: string, transparency: number): string[] {
  return [
    plotLine({ expr: upper, title: '上轨', color: edge, assign: 'p1' }),
    plotLine({ expr: middle, title: '中轨', color: '#f59e0b' }),
    plotLine({ expr: lower, title: '下轨', color: edge, assign: 'p2' }),
    fill(edge, transparency),
  ];
}

// The generated script of one kind: comment lines, inputs and body.
interface KindScript {
  comments?: (value: (key: string) => number) => string[];
  inputs: PineInput[];
  body: string[];
}

const profileComment = (value: (key: string) => number) =>
  `// 参数: 行数=${num(value('rowSize'))}, 价值区=${num(value('vaPercent'))}%, 宽度=${num(value('widthPct'))}%`;

const singleLen = (label: string, expr: string, title: string, color: string, extra: string[] = []): KindScript => ({
  inputs: [minval1('len', 'period', label)],
  body: [plot(expr, title, color, 2), ...extra],
});

const KIND_SCRIPTS: Record<string, KindScript> = {
  MA: {
    inputs: [1, 2, 3, 4].map((i) => minval1(`p${i}`, `p${i}`, `均线 ${i}`)),
    body: ['#f59e0b', '#3b82f6', '#a855f7', '#10b981'].map((c, i) => plot(`ta.sma(close, p${i + 1})`, `MA${i + 1}`, c, 1)),
  },
  EMA: {
    inputs: [1, 2, 3].map((i) => minval1(`p${i}`, `p${i}`, `EMA ${i}`)),
    body: [plot('ta.ema(close, p1)', 'EMA1', '#f59e0b', 1), plot('ta.ema(close, p2)', 'EMA2', '#2962ff', 1), plot('ta.ema(close, p3)', 'EMA3', '#ef4444', 2)],
  },
  WMA: singleLen('周期', 'ta.wma(close, len)', 'WMA', '#2962ff'),
  HMA: singleLen('周期', 'ta.hma(close, len)', 'HMA', '#06b6d4'),
  VWMA: singleLen('周期', 'ta.vwma(close, len)', 'VWMA', '#2962ff'),
  VWAP: { inputs: [], body: [plot('ta.vwap(hlc3)', 'VWAP', '#f59e0b', 2)] },
  DEMA: {
    inputs: [minval1('len', 'period', '周期')],
    body: ['e1 = ta.ema(close, len)', 'e2 = ta.ema(e1, len)', plot('2 * e1 - e2', 'DEMA', '#8b5cf6', 2)],
  },
  TEMA: {
    inputs: [minval1('len', 'period', '周期')],
    body: ['e1 = ta.ema(close, len)', 'e2 = ta.ema(e1, len)', 'e3 = ta.ema(e2, len)', plot('3 * (e1 - e2) + e3', 'TEMA', '#ec4899', 2)],
  },
  ALMA: {
    inputs: [int('len', 'window', '窗口', ['minval', 2]), float('offset', 'offset', '偏移', ['step', 0.05]), float('sigma', 'sigma', 'Sigma', ['step', 0.5])],
    body: [plot('ta.alma(close, len, offset, sigma)', 'ALMA', '#2962ff', 2)],
  },
  BOLL: {
    inputs: [minval1('len', 'period', '周期'), float('mult', 'mult', '标准差倍数', ['step', 0.1])],
    body: ['basis = ta.sma(close, len)', 'dev = mult * ta.stdev(close, len)', ...bands('basis + dev', 'basis', 'basis - dev', '#2962ff', 90)],
  },
  KC: {
    inputs: [minval1('len', 'period', '周期'), float('mult', 'mult', 'ATR倍数', ['step', 0.1])],
    body: ['basis = ta.ema(close, len)', 'rng = mult * ta.atr(len)', ...bands('basis + rng', 'basis', 'basis - rng', '#06b6d4', 90)],
  },
  DC: {
    inputs: [minval1('len', 'period', '周期')],
    body: ['up = ta.highest(high, len)', 'dn = ta.lowest(low, len)', ...bands('up', '(up + dn) / 2', 'dn', '#2962ff', 92)],
  },
  MACD: {
    inputs: [minval1('fast', 'fast', '快线'), minval1('slow', 'slow', '慢线'), minval1('sig', 'signal', '信号线')],
    body: [
      'dif = ta.ema(close, fast) - ta.ema(close, slow)',
      'dea = ta.ema(dif, sig)',
      'hist = (dif - dea) * 2',
      plotLine({ expr: 'hist', title: '动能柱', color: 'hist >= 0 ? #089981 : #f23645', histogram: true }),
      plot('dif', 'DIF', '#2962ff', 2),
      plot('dea', 'DEA', '#f59e0b', 1),
    ],
  },
  RSI: singleLen('RSI 周期', 'ta.rsi(close, len)', 'RSI', '#a855f7', [hline(70, '超买', '#f23645'), hline(30, '超卖', '#089981')]),
  ATR: singleLen('ATR 周期', 'ta.atr(len)', 'ATR', '#f59e0b'),
  CCI: singleLen('CCI 周期', 'ta.cci(hlc3, len)', 'CCI', '#2962ff', [hline(100, '超买', '#f23645'), hline(-100, '超卖', '#089981')]),
  MOM: singleLen('周期', 'close - close[len]', 'MOM', '#2962ff', [hline(0, '零轴', '#787b86')]),
  ROC: singleLen('周期', 'ta.roc(close, len)', 'ROC%', '#06b6d4', [hline(0, '零轴', '#787b86')]),
  STDDEV: singleLen('周期', 'ta.stdev(close, len)', 'StdDev', '#2962ff'),
  VRVP: {
    comments: (value) => ['// 可见范围成交量分布图 (VRVP) 由原生 Canvas 引擎实时按视口渲染', profileComment(value)],
    inputs: [minval1('len', 'rowSize', '参考均线周期')],
    body: [plot('ta.vwma(close, len)', 'VWMA 参考', '#facc15', 1)],
  },
  SVP: {
    comments: (value) => ['// 时段成交量分布图 (SVP) 由原生 Canvas 引擎按交易时段实时渲染', profileComment(value)],
    inputs: [],
    body: [plot('ta.vwap(hlc3)', 'VWAP 参考', '#facc15', 1)],
  },
};

function inputLine(input: PineInput, value: number): string {
  const bound = input.bound ? `, ${input.bound[0]}=${num(input.bound[1])}` : '';
  const fn = input.decimal ? 'input.float' : 'input.int';
  return `${input.variable} = ${fn}(${num(value)}, ${pineString(input.label)}${bound})`;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function buildBuiltinPineSource(indicator: BuiltinIndicatorLike): string {
  const defaults = INDICATOR_BY_KIND.get(indicator.kind)?.params ?? {};
  const own = indicator.params ?? {};
  const value = (key: string): number => {
    const v = own[key];
    return isNumber(v) ? v : (defaults[key] ?? 0);
  };
  const lines = [
    '//@version=5',
    `indicator(${pineString(indicator.name)}, shorttitle=${pineString(indicator.kind)}, overlay=${indicator.pane === 'main' ? 'true' : 'false'})`,
  ];
  const script = KIND_SCRIPTS[indicator.kind];
  if (script) {
    lines.push(...(script.comments?.(value) ?? []));
    lines.push(...script.inputs.map((i) => inputLine(i, value(i.key))));
    lines.push(...script.body);
  } else {
    // Keys become Pine variables: only plain identifiers are written.
    const keys = [...new Set([...Object.keys(own), ...Object.keys(defaults)])].filter((k) => IDENTIFIER.test(k));
    for (const key of keys) {
      const v = value(key);
      lines.push(inputLine({ variable: key, key, decimal: !Number.isInteger(v), label: key }, v));
    }
    lines.push(`// 可在此基于 Pine v5/v6 自定义改造「${commentText(indicator.name)}」`);
    const has = (k: string) => isNumber(own[k]) || k in defaults;
    const n = has('period') ? value('period') : has('lookback') ? value('lookback') : 20;
    lines.push(plot(`ta.sma(close, ${num(n)})`, indicator.kind, '#2962ff', 2));
  }
  return lines.map((l) => `${l}\n`).join('');
}
