// One Pine job in the worker: bars for the engine, the data provider that answers the
// engine's series requests (its own bars, others through the page), input overrides and
// strategy properties in the forms the engine reads, the run, and the normalised result.

import type { Candle } from '../../types';
import { toEngineBars, type EngineBar } from '../engineBars';
import { normalizePineResult } from '../normalizePineResult';
import type { PineRunResult } from '../pineTypes';
import { checkPineSource } from '../sourceCheck';
import { marketSessionOf, symbolInfoFor, type PineSymbolInfo } from '../symbolInfo';
import { mapTimeframeToPine, normalizePineTimeframe } from '../timeframes';
import { CodeRefused } from './codeGate';
import { describeFailure } from './errorText';
import { withTimeDefaults } from './timeDefaults';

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
  // Rejects with the first failed data request of the job: the engine waits on a failed
  // series for ever, so the run ends on this instead.
  failure: Promise<never>;
  configure(): void;
  getSymbolInfo(code: string): Promise<PineSymbolInfo>;
  getMarketData(code: string, timeframe?: string, limit?: number, start?: number, end?: number): Promise<EngineBar[]>;
}

export type RequestCandles = (jobId: number, symbol: string, pineTimeframe: string) => Promise<Candle[]>;

export function createDataProvider(jobId: number, symbol: string, pineTimeframe: string, bars: EngineBar[], requestCandles: RequestCandles): DataProvider {
  const main = normalizePineTimeframe(pineTimeframe);
  const cache = new Map<string, Promise<EngineBar[]>>();
  let fail: (err: unknown) => void = () => {};
  const failure = new Promise<never>((_, reject) => {
    fail = reject;
  });
  failure.catch(() => {});
  return {
    failure,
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
        answer.catch(fail);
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
  const metas = withTimeDefaults(new engine.Indicator(checked.code, {}).getInputsMeta(), checked.code, marketSessionOf(msg.symbol).timezone);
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
  const output = await Promise.race([runner.run(script), provider.failure]);
  return { output, metas, bars };
}

export async function runPineJob(engine: Engine, msg: RunMessage, requestCandles: RequestCandles): Promise<PineRunResult> {
  let raw: RawRun;
  try {
    raw = await executePineJob(engine, msg, requestCandles);
  } catch (err) {
    const method = err && typeof err === 'object' && typeof (err as { method?: unknown }).method === 'string' ? (err as { method: string }).method : null;
    throw new Error(describeFailure(errorMessage(err), msg.code, err instanceof CodeRefused ? err.refused : null, method));
  }
  const { output, metas, bars } = raw;
  return normalizePineResult(
    output,
    metas,
    msg.candles,
    bars.map((b) => b.openTime),
  );
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const own = (o: Record<string, unknown>, k: string) => (Object.prototype.hasOwnProperty.call(o, k) ? o[k] : undefined);

export interface PendingRequest {
  resolve(candles: Candle[]): void;
  reject(err: Error): void;
}

// One message from the page. Only own fields are read, so a forged message cannot pass an
// inherited member off as a field; every failure of a job comes back as its run_result.
export function handleWorkerMessage(
  engine: Engine,
  m: unknown,
  pending: Map<number, PendingRequest>,
  requestCandles: RequestCandles,
  post: (message: unknown) => void,
): void {
  if (!isObj(m)) return;
  const type = own(m, 'type');
  if (type === 'fetch_candles_result') {
    const reqId = own(m, 'reqId');
    const p = typeof reqId === 'number' ? pending.get(reqId) : undefined;
    if (!p) return;
    pending.delete(reqId as number);
    const error = own(m, 'error');
    const candles = own(m, 'candles');
    if (typeof error === 'string') p.reject(new Error(error));
    else p.resolve(Array.isArray(candles) ? (candles as Candle[]) : []);
    return;
  }
  const jobId = own(m, 'jobId');
  if (type !== 'run' || typeof jobId !== 'number') return;
  const text = (k: string, fallback: string) => {
    const v = own(m, k);
    return typeof v === 'string' ? v : fallback;
  };
  const settle = (answer: Record<string, unknown>) => {
    try {
      post({ type: 'run_result', jobId, ...answer });
    } catch (err) {
      post({ type: 'run_result', jobId, error: errorMessage(err) });
    }
  };
  let job: Promise<PineRunResult>;
  try {
    const candles = own(m, 'candles');
    const inputs = own(m, 'inputs');
    const msg: RunMessage = {
      type: 'run',
      jobId,
      code: text('code', ''),
      candles: Array.isArray(candles) ? (candles as Candle[]) : [],
      symbol: text('symbol', ''),
      timeframe: text('timeframe', '1d'),
      inputs: isObj(inputs) ? inputs : {},
    };
    job = runPineJob(engine, msg, requestCandles);
  } catch (err) {
    job = Promise.reject(err);
  }
  job.then(
    (result) => settle({ result }),
    (err) => settle({ error: errorMessage(err) }),
  );
}
