// A scriptable host for unit tests: records every call, answers from handlers, and lets a
// test hold answers back and release them in any order.

import { bridgeContract, createBridge, freshStoreAnswer, type Bridge } from '../bridge/commands';
import { defaultConfig } from '../constants';
import { createAppStore, type AppStoreApi, type AppStoreOptions } from '../store/appStore';
import type { Candle, CandlesResponse } from '../types';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function defer<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (r: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Lists a test's back end has nothing in (beside the fresh-store answers of the table).
const LIST_COMMANDS = ['get_chart_events', 'poll_snapshots_now', 'compute_indicators', 'compute_drawing_analytics', 'transform_candles'];

export class FakeHost {
  calls: Call[] = [];
  private handlers = new Map<string, Handler>();

  constructor(handlers: Record<string, Handler> = {}) {
    for (const [cmd, entry] of Object.entries(bridgeContract.commands)) if ('empty' in entry) this.handlers.set(cmd, () => freshStoreAnswer(cmd));
    for (const cmd of LIST_COMMANDS) this.handlers.set(cmd, () => []);
    this.handlers.set('get_config', () => defaultConfig());
    for (const [cmd, h] of Object.entries(handlers)) this.handlers.set(cmd, h);
  }

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  invoke = (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ cmd, args });
    const h = this.handlers.get(cmd);
    if (!h) return Promise.resolve(null);
    try {
      return Promise.resolve(h(args));
    } catch (err) {
      return Promise.reject(err);
    }
  };

  bridge(): Bridge {
    return createBridge(this.invoke, true);
  }

  names(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}

export function bars(count: number, start = 1_700_000_000, step = 86_400, base = 10): Candle[] {
  return Array.from({ length: count }, (_, i) => {
    const close = base + i;
    return {
      time: start + i * step,
      date_ms: (start + i * step) * 1000,
      open: close,
      high: close + 1,
      low: close - 1,
      close,
      volume: 1000,
      turnover: 10000,
    };
  });
}

export function candlesAnswer(args: Record<string, unknown>, candles: Candle[] = bars(10)): CandlesResponse {
  return {
    thscode: String(args.thscode),
    timeframe: String(args.timeframe),
    adjust: String(args.adjust),
    source: 'tencent',
    live_merged: false,
    note: null,
    candles,
  };
}

export function storeWith(host: FakeHost, options: AppStoreOptions = {}): AppStoreApi {
  return createAppStore({ bridge: host.bridge(), chime: () => {}, ...options });
}

// Lets every settled promise run its callbacks.
export const flush = () => new Promise<void>((r) => setTimeout(r, 0));
