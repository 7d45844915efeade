// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Candle } from '../types';
import type { EngineFixture } from './fixtures/fixtureFile';
import { makeTimeMap, normalizePineResult } from './normalizePineResult';
import { buildStrategyReport } from './strategyReport';

const closes = (values: number[]): Candle[] =>
  values.map((close, i) => ({ time: (i + 1) * 86_400, date_ms: (i + 1) * 86_400_000, open: close, high: close, low: close, close, volume: 1, turnover: 1 }));
const report = (strategy: unknown, candles: Candle[]) => buildStrategyReport(strategy, candles, makeTimeMap(candles));

describe('buildStrategyReport', () => {
  it('reports a recorded two-average strategy: orders, markers, figures', () => {
    const f: EngineFixture = JSON.parse(readFileSync(new URL('./fixtures/ma_cross_strategy.json', import.meta.url), 'utf8'));
    const engine = f.output.strategy as Record<string, number | unknown[]>;
    const r = normalizePineResult(f.output, f.metas, f.candles, f.openTimes);
    const s = r.strategy!;
    const closed = (engine.closedtrades as unknown[]).length;
    const open = (engine.opentrades as unknown[]).length;
    expect(closed).toBeGreaterThan(3);
    expect(s.trades).toHaveLength(2 * closed + open);
    expect(s.trades.map((t) => t.id)).toEqual(s.trades.map((_, i) => i + 1));
    const times = s.trades.map((t) => t.time);
    expect(times).toEqual([...times].sort((a, b) => a - b));
    expect(times.every((t) => f.candles.some((c) => c.time === t))).toBe(true);
    expect(r.markers.map((m) => m.text)).toContain('金叉');
    expect(r.markers.map((m) => m.text)).toContain('死叉');
    expect(s.totalClosedTrades).toBe(closed);
    // The engine puts a strategy's plots off the price pane; the declaration says overlay.
    expect(r.plots.map((p) => p.pane)).toEqual(['main', 'main']);
    expect(s.netProfit).toBe(engine.netprofit);
    expect(s.initialCapital).toBe(100_000);
    expect(s.equityCurve).toHaveLength(f.candles.length);
    expect(s.commissionType).toBe('percent');
    expect(s.defaultQtyValue).toBe(100);
    expect(s.trades.filter((t) => t.pnl !== undefined)).toHaveLength(closed);
  });

  it('splits the commission over entry and exit and carries open results until the exit bar', () => {
    const candles = closes([10, 10, 10, 11, 12, 13, 14, 15, 16]);
    const trade = {
      entry_id: 'L',
      entry_time: candles[3].time * 1000,
      entry_bar_index: 3,
      entry_price: 11,
      size: 2,
      commission: 4,
      exit_id: 'X',
      exit_time: candles[7].time * 1000,
      exit_bar_index: 7,
      exit_price: 16,
      profit: 10,
    };
    const { report: r, markers } = report({ closedtrades: [trade], initial_capital: 1000 }, candles);
    expect(r.trades).toEqual([
      { id: 1, orderId: 'L', side: 'buy', time: candles[3].time, price: 11, qty: 2, commission: 2, comment: 'L' },
      { id: 2, orderId: 'X', side: 'sell', time: candles[7].time, price: 16, qty: 2, commission: 2, pnl: 10, comment: 'X' },
    ]);
    expect(markers.map((m) => [m.position, m.shape, m.color])).toEqual([
      ['belowBar', 'arrowUp', '#089981'],
      ['aboveBar', 'arrowDown', '#f23645'],
    ]);
    expect(r.equityCurve.map((p) => p.equity)).toEqual([1000, 1000, 1000, 1000, 1002, 1004, 1006, 1010, 1010]);
    expect(r).toMatchObject({ profitFactor: 999, winRatePct: 100, avgBarsInTrade: 4, totalCommission: 4, finalEquity: 1010, netProfit: 10, netProfitPct: 1 });
    expect(r.buyHoldPct).toBeCloseTo(60);
  });

  it('turns a short trade into a sell entry above the bar and a buy exit below it', () => {
    const candles = closes([10, 9, 8]);
    const { report: r, markers } = report(
      {
        closedtrades: [
          {
            entry_time: candles[0].time * 1000,
            entry_bar_index: 0,
            entry_price: 10,
            size: -1,
            exit_time: candles[2].time * 1000,
            exit_bar_index: 2,
            exit_price: 8,
            profit: 2,
          },
        ],
      },
      candles,
    );
    expect(r.trades.map((t) => t.side)).toEqual(['sell', 'buy']);
    expect(markers.map((m) => [m.position, m.text])).toEqual([
      ['aboveBar', '卖'],
      ['belowBar', '买'],
    ]);
    expect(r.equityCurve.map((p) => p.equity)).toEqual([100_000, 100_001, 100_002]);
  });

  it('reports zeros without closed trades and draws down from the peak', () => {
    const candles = closes([10, 12, 9]);
    const { report: r } = report(
      { opentrades: [{ entry_bar_index: 0, entry_price: 10, size: 100, entry_time: candles[0].time * 1000 }], initial_capital: 1000 },
      candles,
    );
    expect(r).toMatchObject({ totalClosedTrades: 0, winRatePct: 0, profitFactor: 0, avgBarsInTrade: 0, avgWinningTrade: 0, avgLosingTrade: 0 });
    expect(r.maxDrawdown).toBe(300);
    expect(r.maxDrawdownPct).toBeCloseTo(25);
    expect(r.trades).toHaveLength(1);
    expect(report({}, []).report).toMatchObject({ initialCapital: 100_000, finalEquity: 100_000, buyHoldPct: 0, equityCurve: [] });
  });

  it('averages losses as negative numbers and uses the engine figures it is given', () => {
    const candles = closes([1, 1, 1]);
    const t = (profit: number) => ({ entry_bar_index: 0, exit_bar_index: 1, exit_price: 1, entry_price: 1, size: 1, profit });
    const { report: r } = report(
      { closedtrades: [t(-100), t(-200), t(300)], sharpe_ratio: 1.5, max_drawdown: 42, config: { initial_capital: 5000, pyramiding: 3, slippage: 'x' } },
      candles,
    );
    expect(r).toMatchObject({
      initialCapital: 5000,
      avgLosingTrade: -150,
      avgWinningTrade: 300,
      profitFactor: 1,
      sharpeRatio: 1.5,
      maxDrawdown: 42,
      pyramiding: 3,
    });
    expect(r.slippage).toBeUndefined();
  });

  it('adds the open result of overlapping legs bar by bar, as the plain sum over every leg does', () => {
    // Legs opening and closing on the same bars, open to the end, shorts, a leg that closes
    // where it opens, one opening after the last bar.
    let seed = 7;
    const rnd = () => (seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
    const candles = closes(Array.from({ length: 60 }, (_, i) => 10 + Math.sin(i / 3) * 2 + rnd()));
    const trades = Array.from({ length: 40 }, (_, k) => {
      const from = Math.floor(rnd() * 70) - 5;
      const to = from + Math.floor(rnd() * 12);
      return {
        id: k,
        entry_bar_index: from,
        exit_bar_index: to,
        entry_price: 9 + rnd() * 3,
        exit_price: 10,
        size: (rnd() < 0.3 ? -1 : 1) * (1 + Math.floor(rnd() * 5)),
        profit: rnd() - 0.5,
        status: 'closed',
        commission: 0,
      };
    });
    const open = [{ id: 99, entry_bar_index: 20, entry_price: 10.5, size: 3 }];
    const r = report({ initial_capital: 1000, closedtrades: trades, opentrades: open }, candles);
    const legs = [...trades, ...open].map((t: { entry_bar_index: number; exit_bar_index?: number; entry_price: number; size: number }) => ({
      from: Math.floor(t.entry_bar_index),
      to: t.exit_bar_index === undefined ? Infinity : Math.floor(t.exit_bar_index),
      price: t.entry_price,
      size: t.size,
    }));
    let R = 0;
    const expected = candles.map((c, i) => {
      R += trades.filter((t) => t.exit_bar_index === i).reduce((sum, t) => sum + t.profit, 0);
      let U = 0;
      for (const leg of legs) if (leg.from <= i && i < leg.to) U += (c.close - leg.price) * leg.size;
      return 1000 + R + U;
    });
    expect(r.report.equityCurve.map((p) => p.equity)).toEqual(expected);
  });
});
