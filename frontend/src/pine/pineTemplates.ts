// The editor's example templates and the text of a new blank script.

export interface PineTemplate {
  name: string;
  code: string;
}

const lines = (...l: string[]) => l.map((x) => `${x}\n`).join('');

export const PINE_TEMPLATES: readonly PineTemplate[] = [
  {
    name: '双均线趋势',
    code: lines(
      '//@version=5',
      'indicator("双均线趋势", shorttitle="MA Cross", overlay=true)',
      'fastLen = input.int(5, "快线周期", minval=1)',
      'slowLen = input.int(20, "慢线周期", minval=1)',
      'fastMA = ta.sma(close, fastLen)',
      'slowMA = ta.sma(close, slowLen)',
      'plot(fastMA, "快线", color=color.orange, linewidth=2)',
      'plot(slowMA, "慢线", color=color.blue, linewidth=2)',
      'barcolor(fastMA > slowMA ? color.new(#089981, 0) : color.new(#f23645, 0))',
    ),
  },
  {
    name: '布林带通道',
    code: lines(
      '//@version=5',
      'indicator("布林带增强", shorttitle="BB", overlay=true)',
      'length = input.int(20, "周期", minval=1)',
      'mult = input.float(2.0, "标准差倍数", minval=0.1, step=0.1)',
      'basis = ta.sma(close, length)',
      'dev = mult * ta.stdev(close, length)',
      'upper = basis + dev',
      'lower = basis - dev',
      'p1 = plot(upper, "上轨", color=color.new(#2962ff, 20))',
      'plot(basis, "中轨", color=color.orange)',
      'p2 = plot(lower, "下轨", color=color.new(#2962ff, 20))',
      'fill(p1, p2, color=color.new(#2962ff, 90))',
    ),
  },
  {
    name: 'RSI 副图超买超卖',
    code: lines(
      '//@version=5',
      'indicator("RSI 动量", shorttitle="RSI", overlay=false)',
      'len = input.int(14, "RSI 周期", minval=1)',
      'r = ta.rsi(close, len)',
      'plot(r, "RSI", color=color.purple, linewidth=2)',
      'hline(70, "超买", color=color.red)',
      'hline(30, "超卖", color=color.green)',
    ),
  },
];

export const BLANK_SCRIPT_NAME = '无标题脚本';
export const BLANK_SCRIPT = lines('//@version=6', 'indicator("我的脚本")', 'plot(close)');
