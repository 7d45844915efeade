// The strategy report of one run: orders with their markers, the equity curve per bar and
// the summary figures, from the engine's strategy object (its own figures where it gives
// them). Pure.

import type { Candle } from '../types';
import type { EquityPoint, StrategyOrder, StrategyReport, TradeMarker } from './pineTypes';

export type TimeMap = (engineTime: unknown) => number;
type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const fin = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const or = (v: unknown, fallback: number) => (fin(v) ? v : fallback);
const str = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
const list = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObj) : []);

const BUY = '#089981';
const SELL = '#f23645';

interface OrderEvent {
  seq: number;
  side: 'buy' | 'sell';
  time: number;
  bar: number;
  price: number;
  qty: number;
  commission: number;
  pnl?: number;
  orderId: string;
  comment: string;
}

export function buildStrategyReport(strategy: unknown, candles: Candle[], map: TimeMap): { report: StrategyReport; markers: TradeMarker[] } {
  const s = isObj(strategy) ? strategy : {};
  const config = isObj(s.config) ? s.config : {};
  const bars = Array.isArray(candles) ? candles : [];
  const C = fin(s.initial_capital) ? s.initial_capital : fin(config.initial_capital) ? config.initial_capital : 100_000;
  const closed = list(s.closedtrades);
  const open = list(s.opentrades);
  const trades = [...closed.map((t) => ({ t, closed: true })), ...open.map((t) => ({ t, closed: false }))];

  // Orders.
  const events: OrderEvent[] = [];
  for (const { t, closed: isClosed } of trades) {
    const size = or(t.size, 0);
    const qty = Math.abs(size);
    const long = size >= 0;
    const commission = or(t.commission, 0);
    const entryBar = or(t.entry_bar_index, 0);
    events.push({
      seq: events.length,
      side: long ? 'buy' : 'sell',
      time: map(t.entry_time),
      bar: entryBar,
      price: or(t.entry_price, 0),
      qty,
      commission: isClosed ? commission / 2 : commission,
      orderId: str(t.entry_id) ?? str(t.id) ?? '',
      comment: str(t.entry_comment) ?? str(t.entry_id) ?? '',
    });
    if (isClosed && fin(t.exit_price)) {
      events.push({
        seq: events.length,
        side: long ? 'sell' : 'buy',
        time: map(t.exit_time),
        bar: fin(t.exit_bar_index) ? t.exit_bar_index : entryBar,
        price: t.exit_price,
        qty,
        commission: commission / 2,
        pnl: or(t.profit, 0),
        orderId: str(t.exit_id) ?? str(t.entry_id) ?? '',
        comment: str(t.exit_comment) ?? str(t.exit_id) ?? '',
      });
    }
  }
  events.sort((a, b) => a.time - b.time || a.bar - b.bar || a.seq - b.seq);
  const orders: StrategyOrder[] = [];
  const markers: TradeMarker[] = [];
  events.forEach((e, i) => {
    const order: StrategyOrder = {
      id: i + 1,
      orderId: e.orderId,
      side: e.side,
      time: e.time,
      price: e.price,
      qty: e.qty,
      commission: e.commission,
      comment: e.comment,
    };
    if (e.pnl !== undefined) order.pnl = e.pnl;
    orders.push(order);
    const buy = e.side === 'buy';
    markers.push({
      time: e.time,
      position: buy ? 'belowBar' : 'aboveBar',
      shape: buy ? 'arrowUp' : 'arrowDown',
      color: buy ? BUY : SELL,
      text: e.comment || e.orderId || (buy ? '买' : '卖'),
    });
  });

  // Equity curve.
  const realised = new Map<number, number>();
  for (const t of closed) {
    if (!fin(t.exit_bar_index) || t.exit_bar_index < 0) continue;
    const i = Math.floor(t.exit_bar_index);
    realised.set(i, (realised.get(i) ?? 0) + or(t.profit, 0));
  }
  const legs = trades
    .filter(({ t }) => or(t.size, 0) !== 0)
    .map(({ t, closed: isClosed }) => ({
      from: Math.floor(or(t.entry_bar_index, 0)),
      to: isClosed && fin(t.exit_bar_index) ? Math.floor(t.exit_bar_index) : Infinity,
      price: or(t.entry_price, 0),
      size: or(t.size, 0),
    }));
  const curve: EquityPoint[] = [];
  let R = 0;
  let peak = C;
  let maxDd = 0;
  let maxDdPct = 0;
  const firstClose = bars.length > 0 ? bars[0].close : 0;
  // The legs open at each bar, kept in their list order so the sums add up as before.
  const opening = new Map<number, number[]>();
  legs.forEach((leg, k) => {
    if (leg.from >= leg.to) return;
    const at = Math.max(0, leg.from);
    const list = opening.get(at);
    if (list) list.push(k);
    else opening.set(at, [k]);
  });
  let held: number[] = [];
  bars.forEach((bar, i) => {
    R += realised.get(i) ?? 0;
    const starting = opening.get(i);
    if (starting) held = [...held, ...starting].sort((a, b) => a - b);
    if (held.some((k) => legs[k].to <= i)) held = held.filter((k) => legs[k].to > i);
    let U = 0;
    for (const k of held) U += (bar.close - legs[k].price) * legs[k].size;
    const E = C + R + U;
    if (E > peak) peak = E;
    const dd = peak - E;
    const ddPct = peak > 0 ? (dd / peak) * 100 : 0;
    if (dd > maxDd) maxDd = dd;
    if (ddPct > maxDdPct) maxDdPct = ddPct;
    curve.push({
      time: bar.time,
      equity: E,
      returnPct: C > 0 ? ((E - C) / C) * 100 : 0,
      drawdownPct: ddPct,
      buyHoldPct: firstClose > 0 ? ((bar.close - firstClose) / firstClose) * 100 : 0,
    });
  });

  // Figures.
  const profits = closed.map((t) => or(t.profit, 0));
  const last = curve[curve.length - 1];
  const finalEquity = fin(s.equity) ? s.equity : last ? last.equity : C;
  const netProfit = fin(s.netprofit) ? s.netprofit : finalEquity - C;
  const winning = fin(s.wintrades) ? s.wintrades : profits.filter((p) => p > 0).length;
  const losing = fin(s.losstrades) ? s.losstrades : profits.filter((p) => p < 0).length;
  const G = fin(s.grossprofit) ? s.grossprofit : profits.filter((p) => p > 0).reduce((a, b) => a + b, 0);
  const L = Math.abs(fin(s.grossloss) ? s.grossloss : profits.filter((p) => p < 0).reduce((a, b) => a + b, 0));
  const barsInTrade = closed.map((t) => {
    const entry = fin(t.entry_bar_index) ? t.entry_bar_index : 0;
    const exit = fin(t.exit_bar_index) ? t.exit_bar_index : entry;
    return Math.max(0, exit - entry);
  });
  const report: StrategyReport = {
    initialCapital: C,
    finalEquity,
    netProfit,
    netProfitPct: C > 0 ? (netProfit / C) * 100 : 0,
    buyHoldPct: last ? last.buyHoldPct : or(s.buy_and_hold_per_gain, 0),
    maxDrawdown: fin(s.max_drawdown) && s.max_drawdown > 0 ? s.max_drawdown : maxDd,
    maxDrawdownPct: fin(s.max_drawdown_percent_value) && s.max_drawdown_percent_value > 0 ? s.max_drawdown_percent_value : maxDdPct,
    totalClosedTrades: closed.length,
    winningTrades: winning,
    losingTrades: losing,
    winRatePct: closed.length > 0 ? (winning / closed.length) * 100 : 0,
    profitFactor: L > 0 ? G / L : G > 0 ? 999 : 0,
    totalCommission: trades.reduce((sum, { t }) => sum + (fin(t.commission) ? t.commission : 0), 0),
    openPositionSize: or(s.position_size, 0),
    openProfit: or(s.openprofit, 0),
    sharpeRatio: or(s.sharpe_ratio, 0),
    sortinoRatio: or(s.sortino_ratio, 0),
    avgWinningTrade: winning > 0 ? G / winning : 0,
    avgLosingTrade: losing > 0 ? -L / losing : 0,
    avgBarsInTrade: barsInTrade.length > 0 ? barsInTrade.reduce((a, b) => a + b, 0) / barsInTrade.length : 0,
    equityCurve: curve,
    trades: orders,
  };
  if (typeof config.commission_type === 'string') report.commissionType = config.commission_type;
  if (typeof config.default_qty_type === 'string') report.defaultQtyType = config.default_qty_type;
  for (const k of ['commission_value', 'default_qty_value', 'slippage', 'pyramiding'] as const) {
    const v = config[k];
    if (!fin(v)) continue;
    if (k === 'commission_value') report.commissionValue = v;
    else if (k === 'default_qty_value') report.defaultQtyValue = v;
    else if (k === 'slippage') report.slippage = v;
    else report.pyramiding = v;
  }
  return { report, markers };
}
