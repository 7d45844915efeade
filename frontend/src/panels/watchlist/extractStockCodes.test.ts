import { describe, expect, it } from 'vitest';
import { extractStockCodes, inferExchange } from './extractStockCodes';

const codes = (text: string) => extractStockCodes(text).items.map((i) => i.thscode);

describe('extractStockCodes', () => {
  it('finds every kind of code once, Hong Kong and US first', () => {
    const r = extractStockCodes('700.hk aapl.us SH600519 600519.SH 430047 900901');
    expect(r.items).toEqual([
      { ticker: '00700', exchange: 'HK', thscode: '00700.HK' },
      { ticker: 'AAPL', exchange: 'US', thscode: 'AAPL.US' },
      { ticker: '600519', exchange: 'SH', thscode: '600519.SH' },
      { ticker: '430047', exchange: 'BJ', thscode: '430047.BJ' },
    ]);
    expect(r.duplicateCount).toBe(1);
  });

  it.each([
    ['a four-digit Hong Kong code is padded', '0700.HK', ['00700.HK']],
    ['blanks around the point', '9988 . hk 、 brk-b . US', ['09988.HK', 'BRK-B.US']],
    ['a lower-case prefix with a point', 'sh.600000 和 sz 000001', ['600000.SH', '000001.SZ']],
    ['the suffix wins over the prefix and the guess', 'SZ600000.SH', ['600000.SH']],
    ['codes inside Chinese text', '601058.SH\n赛轮轮胎\n601899紫金矿业 300750', ['601058.SH', '601899.SH', '300750.SZ']],
    ['seven digits are no code', '1234567 60051 6005190', []],
    ['a code glued to letters or digits is skipped', 'X600519 AAPL1.USX 12345678.HK', []],
    ['a bare code without a market is dropped', '900901 200002 700000', []],
    [
      'funds, bonds and Beijing codes by their prefix',
      '510300 159915 113050 123001 830799 920001',
      ['510300.SH', '159915.SZ', '113050.SH', '123001.SZ', '830799.BJ', '920001.BJ'],
    ],
  ])('%s', (_, text, expected) => {
    expect(codes(text)).toEqual(expected);
  });

  it('counts each repeat', () => {
    expect(extractStockCodes('600519 600519.sh SH600519 tsla.us TSLA.US').duplicateCount).toBe(3);
  });
});

describe('inferExchange', () => {
  it.each([
    ['600519', 'SH'],
    ['688981', 'SH'],
    ['000001', 'SZ'],
    ['300750', 'SZ'],
    ['430047', 'BJ'],
    ['870000', 'BJ'],
    ['900901', null],
    ['200002', null],
  ])('%s -> %s', (code, market) => {
    expect(inferExchange(code)).toBe(market);
  });
});
