import { describe, expect, it } from 'vitest';
import { buildBuiltinPineSource } from './builtinPine';
import { INDICATOR_BY_KIND, INDICATOR_CATALOG } from './catalog';
import { INDICATOR_PARAM_META, paramMetaOf } from './paramMeta';

const instance = (kind: string, params?: Record<string, unknown>) => {
  const e = INDICATOR_BY_KIND.get(kind)!;
  return { kind, name: e.name, pane: e.pane, params: params ?? { ...e.params } };
};

describe('INDICATOR_CATALOG', () => {
  it('holds 56 distinct kinds with the stated totals and metadata for every parameter key', () => {
    const count = (f: (e: (typeof INDICATOR_CATALOG)[number]) => boolean) => INDICATOR_CATALOG.filter(f).length;
    expect(INDICATOR_BY_KIND.size).toBe(56);
    expect([count((e) => e.pane === 'main'), count((e) => e.pane === 'sub')]).toEqual([25, 31]);
    expect(['technical', 'volume_fund', 'pattern'].map((c) => count((e) => e.category === c))).toEqual([42, 10, 4]);
    const keys = new Set(INDICATOR_CATALOG.flatMap((e) => Object.keys(e.params)));
    expect(keys.size).toBe(41);
    expect(new Set(Object.keys(INDICATOR_PARAM_META))).toEqual(keys);
    expect(paramMetaOf('unknownKey')).toEqual({ label: 'unknownKey', step: 1, min: 0, decimal: false });
  });
});

describe('buildBuiltinPineSource', () => {
  it('writes the whole text of a band indicator', () => {
    expect(buildBuiltinPineSource(instance('BOLL', { period: 21, mult: 2.5 }))).toBe(
      [
        '//@version=5',
        'indicator("布林带 BOLL", shorttitle="BOLL", overlay=true)',
        'len = input.int(21, "周期", minval=1)',
        'mult = input.float(2.5, "标准差倍数", step=0.1)',
        'basis = ta.sma(close, len)',
        'dev = mult * ta.stdev(close, len)',
        'p1 = plot(basis + dev, "上轨", color=#2962ff)',
        'plot(basis, "中轨", color=#f59e0b)',
        'p2 = plot(basis - dev, "下轨", color=#2962ff)',
        'fill(p1, p2, color=color.new(#2962ff, 90))',
        '',
      ].join('\n'),
    );
  });

  // [kind, params, lines expected among the output]
  it.each([
    [
      'MA',
      { p1: 7, p2: 10, p3: 20, p4: 60 },
      [
        'indicator("移动平均线 MA", shorttitle="MA", overlay=true)',
        'p1 = input.int(7, "均线 1", minval=1)',
        'plot(ta.sma(close, p4), "MA4", color=#10b981, linewidth=1)',
      ],
    ],
    ['MACD', undefined, ['sig = input.int(9, "信号线", minval=1)', 'plot(hist, "动能柱", color=hist >= 0 ? #089981 : #f23645, style=plot.style_histogram)']],
    ['RSI', undefined, ['indicator("相对强弱指标 RSI", shorttitle="RSI", overlay=false)', 'hline(70, "超买", color=#f23645)']],
    ['SAR', undefined, ['step = input.float(0.02, "step")', 'max = input.float(0.2, "max")', 'plot(ta.sma(close, 20), "SAR", color=#2962ff, linewidth=2)']],
    [
      'SUPERTREND',
      { period: 10, mult: 2.5 },
      ['period = input.int(10, "period")', 'mult = input.float(2.5, "mult")', 'plot(ta.sma(close, 10), "SUPERTREND", color=#2962ff, linewidth=2)'],
    ],
    ['PIVOT', undefined, ['plot(ta.sma(close, 20), "PIVOT", color=#2962ff, linewidth=2)']],
    [
      'AUTO_FIB',
      undefined,
      [
        'lookback = input.int(120, "lookback")',
        '// 可在此基于 Pine v5/v6 自定义改造「自动斐波那契回撤」',
        'plot(ta.sma(close, 120), "AUTO_FIB", color=#2962ff, linewidth=2)',
      ],
    ],
    ['VRVP', undefined, ['// 参数: 行数=24, 价值区=70%, 宽度=30%', 'len = input.int(24, "参考均线周期", minval=1)']],
    ['SVP', undefined, ['// 参数: 行数=24, 价值区=70%, 宽度=45%', 'plot(ta.vwap(hlc3), "VWAP 参考", color=#facc15, linewidth=1)']],
    ['ALMA', { window: 9 }, ['offset = input.float(0.85, "偏移", step=0.05)']],
  ])('%s', (kind, params, expected) => {
    const lines = buildBuiltinPineSource(instance(kind, params)).split('\n');
    for (const line of expected) expect(lines).toContain(line);
  });

  it.each(['VWAP', 'SVP'])('%s has no input line', (kind) => {
    expect(buildBuiltinPineSource(instance(kind))).not.toContain('input.');
  });

  it('keeps names inside their string literal or comment and writes only identifiers as variables', () => {
    const src = buildBuiltinPineSource({
      kind: 'OBV',
      name: 'a "b" \\\nstrategy.entry("x", strategy.long)',
      pane: 'sub',
      params: { 'x = 1\nplot(1)//': 3, period: 5 },
    });
    const lines = src.split('\n');
    expect(lines[1]).toBe('indicator("a \\"b\\" \\\\\\nstrategy.entry(\\"x\\", strategy.long)", shorttitle="OBV", overlay=false)');
    expect(lines.filter((l) => l.startsWith('strategy') || l.startsWith('x ') || l.startsWith('plot(1)'))).toEqual([]);
    expect(lines).toContain('period = input.int(5, "period")');
    expect(lines).toContain('// 可在此基于 Pine v5/v6 自定义改造「a "b" \\ strategy.entry("x", strategy.long)」');
    expect(src.endsWith('\n')).toBe(true);
  });
});
