// The page's side of the Pine worker. Jobs are numbered page-wide and run in the worker
// one at a time, so a job's time-out counts its own run time (not time spent queued behind
// others, nor time the page spends fetching bars it asked for); a job that times out ends
// the worker and fails alone, and the jobs behind it run on a fresh worker. Everything the
// worker posts is checked: only the running job may ask for bars, for a well-formed code
// and timeframe and a bounded number of series, and results are guarded before use.

import type { Candle } from '../types';
import { guardPineResult } from './resultGuard';
import type { PineBatch, PineBatchOutcome, PineJob, PineRunResult, PineRunner } from './pineTypes';
import { mapPineToTimeframe } from './timeframes';

export const JOB_TIMEOUT_MS = 25_000;
export const MAX_SERIES_PER_JOB = 40;
export const TIMEOUT_TEXT = 'Pine 脚本执行超时（已自动中止，可能存在死循环或计算过重）';
export const NO_BARS_TEXT = '当前无可用 K 线数据';
export const WORKER_ERROR_TEXT = 'Pine Web Worker 运行异常';
export const RUN_FAILED_TEXT = 'Pine 脚本执行失败';

// Instrument codes the back end knows: a ticker, a point and a market suffix.
const CODE = /^[A-Za-z0-9][A-Za-z0-9_\-&]{0,31}\.(SH|SZ|BJ|HK|US|CRYPTO|FX|METAL)$/;
const PINE_TIMEFRAME = /^\s*\d{0,4}[A-Za-z]?\s*$/;

export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface PineWorkerClientOptions {
  createWorker: () => WorkerLike;
  getCandles: (args: { thscode: string; timeframe: string; adjust: string }) => Promise<{ candles?: Candle[] }>;
  timeoutMs?: number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  now?: () => number;
}

interface Job {
  jobId: number;
  message: Record<string, unknown>;
  timeframe: string;
  adjust: string;
  cutoffTime: number | null;
  resolve(r: PineRunResult): void;
  reject(e: string): void;
  // Run time left; the clock runs only while the worker works on the job.
  remaining: number;
  startedAt: number;
  timer: unknown;
  waiting: number;
  series: Set<string>;
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const errorText = (err: unknown) => (typeof err === 'string' ? err : err instanceof Error ? err.message : String(err));

export class PineWorkerClient implements PineRunner {
  private worker: WorkerLike | null = null;
  private nextJobId = 1;
  private queue: Job[] = [];
  private active: Job | null = null;
  private readonly o: Required<PineWorkerClientOptions>;

  constructor(options: PineWorkerClientOptions) {
    this.o = {
      timeoutMs: JOB_TIMEOUT_MS,
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      now: () => performance.now(),
      ...options,
    };
  }

  runPineScript(job: PineJob): Promise<PineRunResult> {
    const all = Array.isArray(job.candles) ? job.candles : [];
    const cut = job.cutoffIndex !== null && job.cutoffIndex !== undefined && job.cutoffIndex >= 0;
    const bars = cut ? all.slice(0, Math.min(all.length, (job.cutoffIndex as number) + 1)) : all;
    if (bars.length === 0) return Promise.reject(NO_BARS_TEXT);
    return new Promise<PineRunResult>((resolve, reject) => {
      const jobId = this.nextJobId++;
      this.queue.push({
        jobId,
        message: { type: 'run', jobId, code: job.code, candles: bars, symbol: job.symbol, timeframe: job.timeframe, inputs: job.inputs ?? {} },
        timeframe: job.timeframe,
        adjust: job.adjust,
        cutoffTime: cut ? bars[bars.length - 1].time : null,
        resolve,
        reject,
        remaining: this.o.timeoutMs,
        startedAt: 0,
        timer: null,
        waiting: 0,
        series: new Set(),
      });
      this.pump();
    });
  }

  async runPineScripts(batch: PineBatch): Promise<PineBatchOutcome[]> {
    const out: PineBatchOutcome[] = [];
    for (const s of batch.scripts) {
      try {
        const result = await this.runPineScript({ ...batch, code: s.code, inputs: s.inputs });
        out.push({ id: s.id, result });
      } catch (err) {
        out.push({ id: s.id, error: errorText(err) });
      }
    }
    return out;
  }

  // Ends the worker; the running job and every queued one fail with the text.
  abortPineWorker(text: string): void {
    const jobs = [...(this.active ? [this.active] : []), ...this.queue];
    this.queue = [];
    this.endActive();
    this.endWorker();
    for (const j of jobs) j.reject(text);
  }

  private pump(): void {
    if (this.active || this.queue.length === 0) return;
    const job = this.queue.shift()!;
    let worker: WorkerLike;
    try {
      worker = this.ensureWorker();
    } catch (err) {
      job.reject(errorText(err) || WORKER_ERROR_TEXT);
      this.pump();
      return;
    }
    this.active = job;
    this.startClock(job);
    try {
      worker.postMessage(job.message);
    } catch (err) {
      this.finish(job, () => job.reject(errorText(err)));
    }
  }

  private ensureWorker(): WorkerLike {
    if (this.worker) return this.worker;
    const w = this.o.createWorker();
    w.onmessage = (e) => {
      if (this.worker === w) this.onMessage(e.data);
    };
    w.onerror = (e) => {
      if (this.worker !== w) return;
      const message = isObj(e) && typeof (e as unknown as ErrorEvent).message === 'string' ? (e as unknown as ErrorEvent).message : '';
      const job = this.active;
      this.endActive();
      this.endWorker();
      job?.reject(message || WORKER_ERROR_TEXT);
      this.pump();
    };
    this.worker = w;
    return w;
  }

  private endWorker(): void {
    const w = this.worker;
    this.worker = null;
    if (!w) return;
    w.onmessage = null;
    w.onerror = null;
    try {
      w.terminate();
    } catch {
      /* ignored */
    }
  }

  private startClock(job: Job): void {
    job.startedAt = this.o.now();
    job.timer = this.o.setTimer(() => this.timeOut(job), Math.max(0, job.remaining));
  }

  private stopClock(job: Job): void {
    if (job.timer === null) return;
    this.o.clearTimer(job.timer);
    job.timer = null;
    job.remaining -= this.o.now() - job.startedAt;
  }

  private timeOut(job: Job): void {
    if (this.active !== job) return;
    job.timer = null;
    this.endActive();
    this.endWorker();
    job.reject(TIMEOUT_TEXT);
    this.pump();
  }

  private endActive(): void {
    const job = this.active;
    if (job) this.stopClock(job);
    this.active = null;
  }

  private finish(job: Job, settle: () => void): void {
    if (this.active !== job) return;
    this.endActive();
    settle();
    this.pump();
  }

  private onMessage(m: unknown): void {
    if (!isObj(m) || typeof m.type !== 'string') return;
    const job = this.active;
    if (m.type === 'run_result') {
      if (!job || m.jobId !== job.jobId) return;
      if (typeof m.error === 'string') {
        const text = m.error.slice(0, 2000);
        this.finish(job, () => job.reject(text || RUN_FAILED_TEXT));
        return;
      }
      const result = guardPineResult(m.result);
      this.finish(job, () => (result ? job.resolve(result) : job.reject(RUN_FAILED_TEXT)));
      return;
    }
    if (m.type === 'fetch_candles') void this.answerFetch(job, m);
  }

  private async answerFetch(job: Job | null, m: Record<string, unknown>): Promise<void> {
    const reqId = m.reqId;
    if (typeof reqId !== 'number' || !Number.isSafeInteger(reqId)) return;
    const worker = this.worker;
    const reply = (answer: Record<string, unknown>) => {
      if (this.worker === worker) worker?.postMessage({ type: 'fetch_candles_result', reqId, ...answer });
    };
    if (!job || m.jobId !== job.jobId) return reply({ candles: [] });
    const symbol = typeof m.symbol === 'string' ? m.symbol.trim() : '';
    const tf = typeof m.pineTimeframe === 'string' ? m.pineTimeframe : '';
    if (!CODE.test(symbol)) return reply({ error: `不支持的标的代码：${symbol.slice(0, 40)}` });
    if (!PINE_TIMEFRAME.test(tf)) return reply({ error: '不支持的周期' });
    const timeframe = mapPineToTimeframe(tf, job.timeframe);
    const key = `${symbol}|${timeframe}`;
    if (!job.series.has(key) && job.series.size >= MAX_SERIES_PER_JOB) {
      return reply({ error: `跨品种/周期请求超过 ${MAX_SERIES_PER_JOB} 个` });
    }
    job.series.add(key);
    // The page's fetching time is not the script's run time.
    if (job.waiting++ === 0) this.stopClock(job);
    try {
      const answer = await this.o.getCandles({ thscode: symbol, timeframe, adjust: job.adjust });
      const candles = Array.isArray(answer?.candles) ? answer.candles : [];
      const cut = job.cutoffTime;
      reply({ candles: cut === null ? candles : candles.filter((c) => c.time <= cut) });
    } catch (err) {
      reply({ error: errorText(err) });
    } finally {
      if (--job.waiting === 0 && this.active === job) this.startClock(job);
    }
  }
}
