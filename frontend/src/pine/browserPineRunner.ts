// The page's Pine runner: the worker client over the real module worker, created on the
// first run, with bars for other series from "get_candles".

import type { Bridge } from '../bridge/commands';
import { PineWorkerClient } from './pineWorkerClient';

export function createBrowserPineRunner(bridge: Bridge): PineWorkerClient {
  return new PineWorkerClient({
    createWorker: () => new Worker(new URL('./worker/pine.worker.ts', import.meta.url), { type: 'module', name: 'pine' }),
    getCandles: (c) => bridge.getCandles(c, false),
  });
}
