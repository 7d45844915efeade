// The Pine background worker: one module worker of the page. The lockdown import stays
// first so it runs before the engine's module.
import './lockdown';
import * as pinets from 'pinets';
import type { Candle } from '../../types';
import { installEngineFixes } from './engineFixes';
import { errorMessage, runPineJob, type Engine, type RunMessage } from './jobRunner';

installEngineFixes(pinets.Context as never);
const engine = pinets as unknown as Engine;

interface Pending {
  resolve(candles: Candle[]): void;
  reject(err: Error): void;
}
const pending = new Map<number, Pending>();
let nextReqId = 1;

const post = (m: unknown) => (self as unknown as { postMessage(m: unknown): void }).postMessage(m);

function requestCandles(jobId: number, symbol: string, pineTimeframe: string): Promise<Candle[]> {
  const reqId = nextReqId++;
  return new Promise((resolve, reject) => {
    pending.set(reqId, { resolve, reject });
    post({ type: 'fetch_candles', reqId, jobId, symbol, pineTimeframe });
  });
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

self.addEventListener('message', (event: MessageEvent) => {
  const m = event.data;
  if (!isObj(m)) return;
  if (m.type === 'fetch_candles_result' && typeof m.reqId === 'number') {
    const p = pending.get(m.reqId);
    if (!p) return;
    pending.delete(m.reqId);
    if (typeof m.error === 'string') p.reject(new Error(m.error));
    else p.resolve(Array.isArray(m.candles) ? (m.candles as Candle[]) : []);
    return;
  }
  if (m.type === 'run' && typeof m.jobId === 'number') {
    const msg: RunMessage = {
      type: 'run',
      jobId: m.jobId,
      code: typeof m.code === 'string' ? m.code : '',
      candles: Array.isArray(m.candles) ? (m.candles as Candle[]) : [],
      symbol: typeof m.symbol === 'string' ? m.symbol : '',
      timeframe: typeof m.timeframe === 'string' ? m.timeframe : '1d',
      inputs: isObj(m.inputs) ? m.inputs : {},
    };
    runPineJob(engine, msg, requestCandles).then(
      (result) => post({ type: 'run_result', jobId: msg.jobId, result }),
      (err) => post({ type: 'run_result', jobId: msg.jobId, error: errorMessage(err) }),
    );
  }
});
