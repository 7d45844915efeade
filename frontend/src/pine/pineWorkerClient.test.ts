import { describe, expect, it, vi } from 'vitest';
import type { Candle } from '../types';
import { emptyPineOutputs, type PineJob } from './pineTypes';
import { NO_BARS_TEXT, PineWorkerClient, TIMEOUT_TEXT, type WorkerLike } from './pineWorkerClient';

const bar = (i: number): Candle => ({ time: 1000 + i * 60, date_ms: (1000 + i * 60) * 1000, open: 1, high: 1, low: 1, close: 1, volume: 1, turnover: 1 });
const bars = (n: number) => Array.from({ length: n }, (_, i) => bar(i));
const result = (title: string) => ({ title, shortTitle: title, overlay: true, ...emptyPineOutputs() });

class FakeWorker implements WorkerLike {
  posted: Record<string, unknown>[] = [];
  terminated = false;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  postMessage(m: unknown) {
    this.posted.push(m as Record<string, unknown>);
  }
  terminate() {
    this.terminated = true;
  }
  send(data: unknown) {
    this.onmessage?.({ data } as MessageEvent);
  }
  runs() {
    return this.posted.filter((m) => m.type === 'run');
  }
}

// A clock and timers the test moves by hand.
function harness(getCandles = vi.fn(async (_a: { thscode: string; timeframe: string; adjust: string }) => ({ candles: bars(10) }))) {
  let now = 0;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let ids = 0;
  const workers: FakeWorker[] = [];
  const client = new PineWorkerClient({
    createWorker: () => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    },
    getCandles,
    now: () => now,
    setTimer: (fn, ms) => {
      const t = { at: now + ms, fn, id: ++ids };
      timers.push(t);
      return t.id;
    },
    clearTimer: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
  });
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((t) => t.at <= now)) {
      timers = timers.filter((x) => x !== t);
      t.fn();
    }
  };
  return { client, workers, advance, getCandles };
}

const job = (over: Partial<PineJob> = {}): PineJob => ({
  code: 'plot(close)',
  candles: bars(10),
  symbol: '600519.SH',
  timeframe: '1d',
  adjust: 'forward',
  inputs: {},
  cutoffIndex: null,
  ...over,
});
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('PineWorkerClient', () => {
  it('starts no worker without bars and cuts the bars at the replay point', async () => {
    const h = harness();
    await expect(h.client.runPineScript(job({ candles: [] }))).rejects.toBe(NO_BARS_TEXT);
    expect(h.workers).toHaveLength(0);
    const p = h.client.runPineScript(job({ cutoffIndex: 3 }));
    const [run] = h.workers[0].runs();
    expect(run).toMatchObject({ type: 'run', jobId: 1, symbol: '600519.SH', timeframe: '1d' });
    expect((run.candles as Candle[]).map((c) => c.time)).toEqual([1000, 1060, 1120, 1180]);
    h.workers[0].send({ type: 'run_result', jobId: 1, result: result('ok') });
    await expect(p).resolves.toMatchObject({ title: 'ok' });
  });

  it('answers a series request through get_candles, cut at the replay point', async () => {
    const h = harness();
    const p = h.client.runPineScript(job({ cutoffIndex: 4 }));
    const w = h.workers[0];
    w.send({ type: 'fetch_candles', reqId: 1, jobId: 1, symbol: '600519.SH', pineTimeframe: 'W' });
    await flush();
    expect(h.getCandles).toHaveBeenCalledWith({ thscode: '600519.SH', timeframe: '1w', adjust: 'forward' });
    const answer = w.posted.find((m) => m.type === 'fetch_candles_result')!;
    expect(answer.reqId).toBe(1);
    expect((answer.candles as Candle[]).every((c) => c.time <= bar(4).time)).toBe(true);
    expect(answer.candles).toHaveLength(5);
    w.send({ type: 'run_result', jobId: 1, error: '引擎错误 at 3:5' });
    await expect(p).rejects.toBe('引擎错误 at 3:5');
  });

  it('causes no traffic for forged or malformed requests', async () => {
    const h = harness();
    const p = h.client.runPineScript(job());
    const w = h.workers[0];
    const forged = [
      { type: 'fetch_candles', reqId: 1, jobId: 99, symbol: '600519.SH', pineTimeframe: 'D' },
      { type: 'fetch_candles', reqId: 2, jobId: 1, symbol: 'http://127.0.0.1:9/x', pineTimeframe: 'D' },
      { type: 'fetch_candles', reqId: 3, jobId: 1, symbol: '600519.SH', pineTimeframe: 'D); alert(1' },
      { type: 'fetch_candles', reqId: 4, jobId: 1, symbol: 'AAPL', pineTimeframe: 'D' },
      { type: 'fetch_candles', reqId: 'x', jobId: 1, symbol: '600519.SH', pineTimeframe: 'D' },
      { type: 'run_result', jobId: 99, result: result('other') },
      'junk',
      null,
    ];
    for (const m of forged) w.send(m);
    await flush();
    expect(h.getCandles).not.toHaveBeenCalled();
    const answers = w.posted.filter((m) => m.type === 'fetch_candles_result');
    expect(answers.map((a) => [a.reqId, 'error' in a])).toEqual([
      [1, false],
      [2, true],
      [3, true],
      [4, true],
    ]);
    expect(answers[0].candles).toEqual([]);
    // At most 40 series per job.
    for (let i = 0; i < 41; i++) w.send({ type: 'fetch_candles', reqId: 10 + i, jobId: 1, symbol: `${600000 + i}.SH`, pineTimeframe: 'D' });
    await flush();
    expect(h.getCandles).toHaveBeenCalledTimes(40);
    w.send({ type: 'run_result', jobId: 1, result: result('ok') });
    await p;
  });

  it('times out on its own run time only; the jobs behind it run on a fresh worker', async () => {
    let release!: (v: { candles: Candle[] }) => void;
    const h = harness(vi.fn(() => new Promise<{ candles: Candle[] }>((r) => (release = r))));
    const slow = h.client.runPineScript(job({ code: 'slow' }));
    const queued = h.client.runPineScript(job({ code: 'next' }));
    const w1 = h.workers[0];
    expect(w1.runs()).toHaveLength(1);
    // Time spent answering a series request does not count.
    w1.send({ type: 'fetch_candles', reqId: 1, jobId: 1, symbol: '600519.SH', pineTimeframe: 'W' });
    await flush();
    h.advance(60_000);
    release({ candles: bars(3) });
    await flush();
    h.advance(24_000);
    expect(w1.terminated).toBe(false);
    // The queued job's clock has not started either.
    h.advance(1_000);
    await expect(slow).rejects.toBe(TIMEOUT_TEXT);
    expect(w1.terminated).toBe(true);
    const w2 = h.workers[1];
    expect(w2.runs()).toEqual([expect.objectContaining({ jobId: 2, code: 'next' })]);
    w2.send({ type: 'run_result', jobId: 2, result: result('done') });
    await expect(queued).resolves.toMatchObject({ title: 'done' });
    // Job numbers go on across workers.
    const third = h.client.runPineScript(job());
    expect(w2.runs()[1].jobId).toBe(3);
    w2.onerror?.({ message: '' } as ErrorEvent);
    await expect(third).rejects.toBe('Pine Web Worker 运行异常');
  });

  it('runs a batch one after another and records each outcome', async () => {
    const h = harness();
    const p = h.client.runPineScripts({
      candles: bars(5),
      symbol: '600519.SH',
      timeframe: '1d',
      adjust: 'forward',
      cutoffIndex: null,
      scripts: [
        { id: 'a', code: 'a', inputs: {} },
        { id: 'b', code: 'b', inputs: { x: 1 } },
      ],
    });
    const w = h.workers[0];
    expect(w.runs()).toHaveLength(1);
    w.send({ type: 'run_result', jobId: 1, error: 'bad' });
    await flush();
    expect(w.runs()[1]).toMatchObject({ code: 'b', inputs: { x: 1 } });
    w.send({ type: 'run_result', jobId: 2 });
    expect(await p).toEqual([
      { id: 'a', error: 'bad' },
      { id: 'b', error: 'Pine 脚本执行失败' },
    ]);
  });

  it('keeps only checked values of a result', async () => {
    const h = harness();
    const p = h.client.runPineScript(job());
    h.workers[0].send({
      type: 'run_result',
      jobId: 1,
      result: {
        ...result('t'),
        extra: 'dropped',
        plots: [
          { title: 5, color: 'red;background:url(http://x)', style: 'evil', pane: 'main', data: [{ time: 1, value: 'x', color: 'expression(alert(1))' }] },
        ],
        labels: [{ x: 1, y: 2, text: '<img src=x onerror=alert(1)>', color: 'rgba(1, 2, 3, 0.5)' }],
      },
    });
    const r = await p;
    expect('extra' in r).toBe(false);
    expect(r.plots[0]).toMatchObject({ title: '', color: '#2962ff', style: 'line', data: [{ time: 1, value: null }] });
    expect(r.plots[0].data[0].color).toBeUndefined();
    expect(r.labels[0]).toMatchObject({ text: '<img src=x onerror=alert(1)>', color: 'rgba(1, 2, 3, 0.5)' });
  });
});
