// One Pine job in the worker: bars for the engine, the data provider that answers the
// engine's series requests (its own bars, others through the page), input overrides and
// strategy properties in the forms the engine reads, the run, and the normalised result.

import type { Candle } from '../../types';
import { toEngineBars, type EngineBar } from '../engineBars';
import { normalizePineResult } from '../normalizePineResult';
import type { PineRunResult } from '../pineTypes';
import { checkPineSource } from '../sourceCheck';
import { symbolInfoFor, type PineSymbolInfo } from '../symbolInfo';
import { mapTimeframeToPine, normalizePineTimeframe } from '../timeframes';

export const MAX_LOOPS = 500_000;
const STRATEGY_PREFIX = '__strategy_';

export interface RunMessage {
  type: 'run';
  jobId: number;
  code: string;
  candles: Candle[];
  symbol: string;
  timeframe: string;
  inputs: Record<string, unknown>;
}

// The parts of the engine the glue uses.
export interface EngineIndicator {
  getInputsMeta(): Record<string, unknown>[];
  readonly prop: Record<string, unknown>;
}
export interface EngineRunner {
  setMaxLoops(n: number): void;
  run(script: EngineIndicator): Promise<Record<string, unknown>>;
}
export interface Engine {
  Indicator: new (source: string, inputs?: Record<string, unknown>) => EngineIndicator;
  PineTS: new (provider: DataProvider, symbol: string, timeframe: string, limit: number) => EngineRunner;
}

export interface DataProvider {
  configure(): void;
  getSymbolInfo(code: string): Promise<PineSymbolInfo>;
  getMarketData(code: string, timeframe?: string, limit?: number, start?: number, end?: number): Promise<EngineBar[]>;
}

export type RequestCandles = (jobId: number, symbol: string, pineTimeframe: string) => Promise<Candle[]>;

export function createDataProvider(
  jobId: number,
  symbol: string,
  pineTimeframe: string,
  bars: EngineBar[],
  requestCandles: RequestCandles,
): DataProvider {
  const main = normalizePineTimeframe(pineTimeframe);
  const cache = new Map<string, Promise<EngineBar[]>>();
  return {
    configure() {},
    async getSymbolInfo(code) {
      return symbolInfoFor(String(code ?? '').trim() || symbol);
    },
    getMarketData(code, timeframe) {
      const sym = String(code ?? '').trim() || symbol;
      const tf = normalizePineTimeframe(timeframe ?? pineTimeframe) || main;
      if (sym === symbol && tf === main) return Promise.resolve(bars);
      const key = `${sym}|${tf}`;
      let answer = cache.get(key);
      if (!answer) {
        answer = requestCandles(jobId, sym, tf).then((candles) => toEngineBars(candles, tf, sym));
        answer.catch(() => {});
        cache.set(key, answer);
      }
      return answer;
    },
  };
}

// The overrides the engine takes for the inputs: keyed by variable (else title), empty
// numeric values dropped (the engine would blank the plots reading them), strategy
// properties apart.
export function splitOverrides(
  inputs: Record<string, unknown>,
  metas: Record<string, unknown>[],
): { overrides: Record<string, unknown>; props: Record<string, unknown> } {
  const overrides: Record<string, unknown> = {};
  const props: Record<string, unknown> = {};
  const byKey = new Map<string, Record<string, unknown>>();
  metas.forEach((m, i) => {
    const id = typeof m.id === 'string' && m.id ? m.id : typeof m.varId === 'string' && m.varId ? m.varId : `in_${i}`;
    byKey.set(id, m);
  });
  for (const [key, value] of Object.entries(inputs ?? {})) {
    if (key.startsWith(STRATEGY_PREFIX)) {
      const prop = strategyProp(key.slice(STRATEGY_PREFIX.length), value);
      if (prop) props[prop[0]] = prop[1];
      continue;
    }
    const meta = byKey.get(key);
    const type = meta && typeof meta.type === 'string' ? meta.type : 'float';
    if (value === '' && (type === 'int' || type === 'float' || !meta)) continue;
    if (value === undefined || value === null) continue;
    const name = meta && !meta.varId && typeof meta.title === 'string' && meta.title ? meta.title : key;
    overrides[name] = value;
  }
  return { overrides, props };
}

const QTY_TYPES = ['fixed', 'cash', 'percent_of_equity'];
const COMMISSION_TYPES = ['percent', 'cash_per_contract', 'cash_per_order'];

function strategyProp(name: string, value: unknown): [string, unknown] | null {
  const num = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  switch (name) {
    case 'initial_capital':
      return Number.isFinite(num) && num > 0 ? [name, num] : null;
    case 'default_qty_value':
      return Number.isFinite(num) && num > 0 ? [name, num] : null;
    case 'commission_value':
    case 'slippage':
      return Number.isFinite(num) && num >= 0 ? [name, name === 'slippage' ? Math.floor(num) : num] : null;
    case 'pyramiding':
      return Number.isFinite(num) && num >= 0 ? [name, Math.floor(num)] : null;
    case 'default_qty_type': {
      const t = String(value).replace(/^strategy\./, '');
      return QTY_TYPES.includes(t) ? [name, t] : null;
    }
    case 'commission_type': {
      const t = String(value).replace(/^strategy\.commission\./, '');
      return COMMISSION_TYPES.includes(t) ? [name, t] : null;
    }
    default:
      return null;
  }
}

export function errorMessage(err: unknown): string {
  if (err && typeof err === 'object' && 'message' in err && typeof (err as Error).message === 'string') {
    return (err as Error).message || String(err);
  }
  return String(err);
}

export interface RawRun {
  output: Record<string, unknown>;
  metas: Record<string, unknown>[];
  bars: EngineBar[];
}

// The run itself: the engine's raw output with the declarations and the bars it ran on.
export async function executePineJob(engine: Engine, msg: RunMessage, requestCandles: RequestCandles): Promise<RawRun> {
  const checked = checkPineSource(msg.code);
  if (!checked.ok) throw new Error(checked.error);
  const pineTf = mapTimeframeToPine(msg.timeframe);
  const bars = toEngineBars(msg.candles, pineTf, msg.symbol);
  const provider = createDataProvider(msg.jobId, msg.symbol, pineTf, bars, requestCandles);
  const metas = new engine.Indicator(checked.code, {}).getInputsMeta();
  const { overrides, props } = splitOverrides(msg.inputs, metas);
  const script = new engine.Indicator(checked.code, overrides);
  for (const [name, value] of Object.entries(props)) {
    try {
      script.prop[name] = value;
    } catch {
      /* an indicator has no strategy properties */
    }
  }
  const runner = new engine.PineTS(provider, msg.symbol, pineTf, bars.length);
  runner.setMaxLoops(MAX_LOOPS);
  const output = await runner.run(script);
  return { output, metas, bars };
}

export async function runPineJob(engine: Engine, msg: RunMessage, requestCandles: RequestCandles): Promise<PineRunResult> {
  const { output, metas, bars } = await executePineJob(engine, msg, requestCandles);
  return normalizePineResult(output, metas, msg.candles, bars.map((b) => b.openTime));
}
