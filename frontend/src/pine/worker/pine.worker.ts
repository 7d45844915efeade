// The Pine background worker: one module worker of the page. The lockdown import stays
// first so it runs before the engine's module; the realm is frozen once the engine and
// its fixes are in place.
import { workerPort } from './lockdown';
import * as pinets from 'pinets';
import type { Candle } from '../../types';
import { installEngineFixes } from './engineFixes';
import { handleWorkerMessage, type Engine } from './jobRunner';
import { freezeRealm } from './realm';

installEngineFixes(pinets.Context as never, pinets.PineTS as never);
freezeRealm(pinets as unknown as Record<string, unknown>);
const engine = pinets as unknown as Engine;
const port = workerPort!;

interface Pending {
  resolve(candles: Candle[]): void;
  reject(err: Error): void;
}
const pending = new Map<number, Pending>();
let nextReqId = 1;

function requestCandles(jobId: number, symbol: string, pineTimeframe: string): Promise<Candle[]> {
  const reqId = nextReqId++;
  return new Promise((resolve, reject) => {
    pending.set(reqId, { resolve, reject });
    port.post({ type: 'fetch_candles', reqId, jobId, symbol, pineTimeframe });
  });
}

port.listen((m) => handleWorkerMessage(engine, m, pending, requestCandles, port.post));
