import { TickMarkType } from 'lightweight-charts';
import { describe, expect, it } from 'vitest';
import { formatChartTime, fromChartTime, tickLabel, toChartTime } from '../kit/chinaTime';
import { formatLegendVolume, formatScaleValue, formatSignedAmount, indicatorParamText, pineInputText, sourceBadgeText, timeframeLabel } from './legendFormat';
import { formatPrice, instrumentPrecision, priceFormatOf, pricePrecision, roundPrice } from '../kit/precision';

const cn = (y: number, m: number, d: number, h = 0, mi = 0) => Date.UTC(y, m - 1, d, h, mi) / 1000 - 8 * 3600;

describe('China time on the chart', () => {
  it('labels a 09:30 bar 09:30 and a China-midnight daily bar with its own date', () => {
    const open = cn(2024, 3, 4, 9, 30);
    expect(formatChartTime(open, true)).toBe('周一 2024-03-04 09:30');
    expect(formatChartTime(cn(2024, 3, 4), false)).toBe('周一 2024-03-04');
    expect(tickLabel(toChartTime(open), TickMarkType.Time)).toBe('09:30');
    expect(tickLabel(toChartTime(cn(2024, 3, 1)), TickMarkType.Month)).toBe('3月');
    expect(tickLabel(toChartTime(cn(2024, 1, 1)), TickMarkType.Year)).toBe('2024');
    expect(tickLabel(toChartTime(cn(2024, 3, 4)), TickMarkType.DayOfMonth)).toBe('4');
    expect(fromChartTime(toChartTime(open))).toBe(open);
  });

  it.each([
    [{ year: 2024, month: 3, day: 10 }, '周日 2024-03-10'],
    ['2024-03-10', '2024-03-10'],
    [undefined, ''],
  ])('formats %j as %s', (value, text) => {
    expect(formatChartTime(value, true)).toBe(text);
  });
});

describe('price precision', () => {
  const bars = (...closes: number[]) => closes.map((c) => ({ open: c, high: c, low: c, close: c }));
  it.each([
    ['A-share', bars(12.34, 12.5, 13), 2],
    ['ETF', bars(3.912, 3.9), 3],
    ['EURUSD', bars(1.09234, 1.0921), 5],
    ['EURUSD in 4 decimals', bars(1.0923, 1.092), 4],
    ['USDJPY', bars(149.523, 149.6), 3],
    ['BTC', bars(43012.5, 43100), 2],
    ['a small coin', bars(0.00001234, 0.0000125), 8],
    ['unrounded adjusted prices', bars(12.3456789, 12.987654321), 4],
    ['nothing usable', bars(NaN, 0), 2],
    ['no bars', [], 2],
  ])('%s -> %d decimals', (_name, list, decimals) => {
    expect(pricePrecision(list)).toBe(decimals);
  });

  // Yahoo's daily body for AAPL: float32 prices, split-adjusted to quarters of a cent.
  const noisy = [{ open: 74.05999755859375, high: 75.1500015258789, low: 73.79750061035156, close: 75.0875015258789 }];
  it.each([
    ['a US stock from a Yahoo body', 'AAPL.US', noisy, 2],
    ['a US stock below $1', 'SNDL.US', bars(0.4567, 0.4512), 4],
    ['an A-share with unrounded adjusted prices', '600519.SH', bars(12.3456789, 12.987654321), 2],
    ['a Shanghai ETF', '510300.SH', bars(3.912, 3.9), 3],
    ['a Shenzhen ETF', '159915.SZ', bars(2.5), 3],
    ['a Shenzhen stock', '300750.SZ', bars(180.123456), 2],
    ['a Hong Kong stock', '00700.HK', bars(380.2, 381.40000001), 2],
    ['a Hong Kong penny stock', '01234.HK', bars(0.315), 3],
    ['EURUSD', 'EURUSD.FX', bars(1.09234, 1.0921), 5],
    ['a small coin', 'PEPEUSDT.CRYPTO', bars(0.00001234, 0.0000125), 8],
  ])('%s (%s) -> %d decimals', (_name, code, list, decimals) => {
    expect(instrumentPrecision(code, list)).toBe(decimals);
  });

  it('formats, rounds and describes prices with those decimals', () => {
    expect(formatPrice(1.092346, 5)).toBe('1.09235');
    expect(formatPrice(NaN, 2)).toBe('--');
    expect(roundPrice(1.0923449, 5)).toBe(1.09234);
    expect(priceFormatOf(5)).toEqual({ type: 'price', precision: 5, minMove: 0.00001 });
  });
});

describe('legend texts', () => {
  it.each([
    [123_456_789, '1.23亿'],
    [1_234_567, '1.23M'],
    [12_345, '1.23万'],
    [9_999, '9999'],
    [NaN, '--'],
  ])('volume %d reads %s', (v, text) => expect(formatLegendVolume(v)).toBe(text));

  it.each([
    [2_000_000_000, '20.00亿'],
    [-3_520_000, '-3.52M'],
    [-12_345, '-1.23万'],
    [55.234, '55.23'],
    [-0.0123, '-0.01'],
  ])('a sub-pane scale writes %d as %s', (v, text) => expect(formatScaleValue(v)).toBe(text));

  it.each([
    ['demo', true, '演示行情 · 网络异常'],
    ['cache', true, '缓存 · 含实时'],
    ['cache', false, '本地缓存'],
    ['tencent', false, '腾讯日K'],
    ['binance', false, 'Binance/OKX 实时'],
    ['okx', true, 'OKX 实时'],
    ['', false, '行情加载中'],
    ['mystery', true, 'mystery'],
  ])('source %s (live %s) reads %s', (source, live, text) => expect(sourceBadgeText(source, live)).toBe(text));

  it.each([
    [400, '+400'],
    [-12_345, '-1.23万'],
    [250_000_000, '+2.50亿'],
  ])('signed amount %d reads %s', (v, text) => expect(formatSignedAmount(v)).toBe(text));

  it('names timeframes and lists parameters', () => {
    expect([timeframeLabel('60m'), timeframeLabel('1d'), timeframeLabel('7x')]).toEqual(['1小时', '1天', '7x']);
    expect(indicatorParamText('MA', { p1: 5, p2: 10 })).toBe('5 10');
    expect(indicatorParamText('VRVP', {})).toBe('24行 VA 70%');
    expect(indicatorParamText('SVP', { rowSize: 48, vaPercent: 68 })).toBe('48行 VA 68%');
  });

  it('lists the first twelve Pine inputs, current values over defaults, without booleans or empties', () => {
    const metas = [
      { id: 'len', defval: 14 },
      { id: 'src', defval: 'close' },
      { id: 'show', defval: true },
      { id: 'label', defval: '' },
      ...Array.from({ length: 12 }, (_, i) => ({ id: `x${i}`, defval: i })),
    ];
    expect(pineInputText(metas, { len: 21, show: false })).toBe('21 close 0 1 2 3 4 5 6 7');
  });
});
