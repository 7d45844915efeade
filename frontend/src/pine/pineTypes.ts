// What the page's Pine runner hands back for one script run; element types are filled in by
// the worker glue and the overlay renderer.

import type { Candle } from '../types';

export type PineRecord = Record<string, unknown>;

export interface PineInputMeta {
  id: string;
  name: string;
  title: string;
  varId?: string;
  type: string;
  defval: unknown;
  group?: string;
  inline?: string;
  tooltip?: string;
  minval?: number;
  maxval?: number;
  step?: number;
  options?: (string | number)[];
}

export interface PinePoint {
  time: number;
  value: number | null;
  color?: string;
}

export type PinePlotStyle = 'line' | 'linebr' | 'stepline' | 'steplinebr' | 'histogram' | 'columns' | 'circles' | 'cross' | 'area' | 'areabr' | 'hline';

export interface PinePlot {
  title: string;
  color: string;
  pane: 'main' | 'sub';
  style: PinePlotStyle;
  lineWidth: number;
  lineStyle: 'solid' | 'dashed' | 'dotted';
  display?: string;
  data: PinePoint[];
}

export interface PineFill {
  title: string;
  plot1: string;
  plot2: string;
  color: string;
  points: { time: number; top: number; bottom: number; color: string }[];
}

export interface PineTimeColor {
  time: number;
  color: string;
}

export interface PineShape {
  title: string;
  time: number;
  location: string;
  shape: string;
  char?: string;
  color: string;
  text: string;
  textcolor: string;
  size: string;
}

export interface PineLine {
  id: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  xloc: string;
  extend: string;
  color: string;
  style: string;
  width: number;
}

export interface PineLabel {
  id: number;
  x: number;
  y: number;
  text: string;
  xloc: string;
  yloc: string;
  color: string;
  style: string;
  textcolor: string;
  size: string;
  textalign?: string;
  tooltip?: string;
}

export interface PineBox {
  id: number;
  left: number;
  top: number;
  right: number;
  bottom: number;
  xloc: string;
  extend?: string;
  border_color: string;
  border_style: string;
  border_width: number;
  bgcolor: string;
  text: string;
  text_color: string;
  text_size: string;
  text_halign?: string;
  text_valign?: string;
}

export interface PineTableCell {
  text: string;
  width?: number;
  height?: number;
  text_color?: string;
  bgcolor?: string;
  text_halign?: string;
  text_valign?: string;
  text_size?: string;
  tooltip?: string;
  _merge_parent?: { row: number; col: number; rowspan: number; colspan: number };
  _merged?: true;
}

export interface PineTable {
  id: number;
  position: string;
  columns: number;
  rows: number;
  bgcolor: string;
  frame_color: string;
  border_color: string;
  frame_width: number;
  border_width: number;
  cells: PineTableCell[][];
}

export interface TradeMarker {
  time: number;
  position: 'belowBar' | 'aboveBar';
  shape: 'arrowUp' | 'arrowDown';
  color: string;
  text: string;
}

export interface EquityPoint {
  time: number;
  equity: number;
  returnPct: number;
  drawdownPct: number;
  buyHoldPct: number;
}

export interface StrategyOrder {
  id: number;
  orderId: string;
  side: 'buy' | 'sell';
  time: number;
  price: number;
  qty: number;
  commission: number;
  pnl?: number;
  comment: string;
}

export interface StrategyReport {
  initialCapital: number;
  finalEquity: number;
  netProfit: number;
  netProfitPct: number;
  buyHoldPct: number;
  maxDrawdown: number;
  maxDrawdownPct: number;
  totalClosedTrades: number;
  winningTrades: number;
  losingTrades: number;
  winRatePct: number;
  profitFactor: number;
  totalCommission: number;
  openPositionSize: number;
  openProfit: number;
  sharpeRatio: number;
  sortinoRatio: number;
  avgWinningTrade: number;
  avgLosingTrade: number;
  avgBarsInTrade: number;
  commissionType?: string;
  defaultQtyType?: string;
  commissionValue?: number;
  defaultQtyValue?: number;
  slippage?: number;
  pyramiding?: number;
  equityCurve: EquityPoint[];
  trades: StrategyOrder[];
}

export interface PineRunResult {
  title: string;
  shortTitle: string;
  overlay: boolean;
  inputMetas: PineInputMeta[];
  plots: PinePlot[];
  fills: PineFill[];
  bgcolors: PineTimeColor[];
  barcolors: PineTimeColor[];
  shapes: PineShape[];
  lines: PineLine[];
  labels: PineLabel[];
  boxes: PineBox[];
  tables: PineTable[];
  markers: TradeMarker[];
  strategy: StrategyReport | null;
  warnings: string[];
}

// The drawable output of a run, as an overlay keeps it.
export type PineOutputs = Omit<PineRunResult, 'title' | 'shortTitle' | 'overlay'>;

export function emptyPineOutputs(): PineOutputs {
  return {
    inputMetas: [],
    plots: [],
    fills: [],
    bgcolors: [],
    barcolors: [],
    shapes: [],
    lines: [],
    labels: [],
    boxes: [],
    tables: [],
    markers: [],
    strategy: null,
    warnings: [],
  };
}

// A result's outputs; members the runner left out are empty.
export function pineOutputsOf(r: Partial<PineRunResult>): PineOutputs {
  const out = emptyPineOutputs() as unknown as Record<string, unknown>;
  for (const key of Object.keys(out)) {
    const v = (r as Record<string, unknown>)[key];
    if (v !== undefined && v !== null) out[key] = v;
  }
  return out as unknown as PineOutputs;
}

export interface PineJob {
  code: string;
  candles: Candle[];
  symbol: string;
  timeframe: string;
  adjust: string;
  inputs: Record<string, unknown>;
  cutoffIndex: number | null;
}

export interface PineBatch {
  candles: Candle[];
  symbol: string;
  timeframe: string;
  adjust: string;
  scripts: { id: string; code: string; inputs: Record<string, unknown> }[];
  cutoffIndex: number | null;
}

export type PineBatchOutcome = { id: string; result: PineRunResult } | { id: string; error: string };

// The background runner of Pine scripts; the page installs one when its worker is available.
export interface PineRunner {
  runPineScript(job: PineJob): Promise<PineRunResult>;
  runPineScripts(batch: PineBatch): Promise<PineBatchOutcome[]>;
}
