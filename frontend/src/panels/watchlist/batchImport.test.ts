import { describe, expect, it } from 'vitest';
import type { TickerInfo } from '../../types';
import { extractStockCodes } from './extractStockCodes';
import { fallbackTicker, resolveCodes } from './batchImport';

const code = (text: string) => extractStockCodes(text).items[0];
const info = (thscode: string, name: string): TickerInfo => ({
  thscode,
  ticker: thscode.split('.')[0],
  name,
  exchange: 'SSE',
  asset_type: '股票',
  currency: 'CNY',
});

describe('batch import records', () => {
  it.each([
    ['700.HK', 'HKEX', '港股', 'HKD'],
    ['tsla.us', 'US', '美股', 'USD'],
    ['510300', 'SSE', 'ETF', 'CNY'],
    ['159915', 'SZSE', 'ETF', 'CNY'],
    ['113050', 'SSE', '转债', 'CNY'],
    ['123001', 'SZSE', '转债', 'CNY'],
    ['430047', 'BSE', '股票', 'CNY'],
    ['600519', 'SSE', '股票', 'CNY'],
  ])('%s without a search result', (text, exchange, asset_type, currency) => {
    const c = code(text);
    expect(fallbackTicker(c)).toEqual({ thscode: c.thscode, ticker: c.ticker, name: c.ticker, exchange, asset_type, currency });
  });

  it('takes the exact code, else the same ticker, else builds a record; at most eight searches at once', async () => {
    let running = 0;
    let most = 0;
    const search = async (q: string): Promise<TickerInfo[]> => {
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 1));
      running--;
      if (q === '600519') return [info('600519.SZ', '错'), info('600519.SH', '贵州茅台')];
      if (q === '000001') return [info('000001.SH', '上证指数')];
      if (q === '300750') throw '搜索失败';
      return [];
    };
    const codes = extractStockCodes('600519 000001.SZ 300750 ' + Array.from({ length: 20 }, (_, i) => 601000 + i).join(' ')).items;
    const out = await resolveCodes(codes, search);
    expect(out.map((t) => t.thscode)).toEqual(codes.map((c, i) => (i === 1 ? '000001.SH' : c.thscode)));
    expect(out[0].name).toBe('贵州茅台');
    expect(out[1].name).toBe('上证指数');
    expect(out[2]).toEqual(fallbackTicker(codes[2]));
    expect(most).toBe(8);
  });
});
