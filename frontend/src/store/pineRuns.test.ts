import { describe, expect, it } from 'vitest';
import { emptyPineOutputs, type PineJob, type PineRunner } from '../pine/pineTypes';
import { bars, candlesAnswer, FakeHost, flush, storeWith } from '../testing/fakeHost';

const ticker = { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' };

function recordingRunner() {
  const jobs: PineJob[] = [];
  const runner: PineRunner = {
    async runPineScript(job) {
      jobs.push(job);
      return { title: `T${jobs.length}`, shortTitle: '', overlay: false, ...emptyPineOutputs(), warnings: ['w'] };
    },
    async runPineScripts(batch) {
      const out = [];
      for (const s of batch.scripts) out.push({ id: s.id, result: await runner.runPineScript({ ...batch, code: s.code, inputs: s.inputs }) });
      return out;
    },
  };
  return { runner, jobs };
}

describe('pine runs', () => {
  it('runs the overlays of an applied layout and keeps hidden ones hidden', async () => {
    const { runner, jobs } = recordingRunner();
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(30)) });
    const store = storeWith(host, { pineRunner: runner });
    const refs = [
      { scriptId: 'pine_1', name: 'A', code: 'plot(close)', inputs: { len: 3 }, visible: true },
      { scriptId: null, name: 'B', code: 'plot(open)', inputs: {}, visible: false },
    ];
    store.setState({ layouts: [{ id: 'lay_1', name: '布局', config: { activeSymbol: ticker, timeframe: '1w', mountedPineRefs: refs }, updated_at: 1 }] });
    await store.getState().applySavedLayout('lay_1');
    await Promise.all(store.getState().mountedScripts.map((o) => store.getState().pineRunSettled(o.id)));
    const overlays = store.getState().mountedScripts;
    expect(overlays.map((o) => [o.name, o.visible, o.running, o.revision, o.warnings, o.context])).toEqual([
      ['T1', true, false, 1, ['w'], '600519.SH|1w|forward'],
      ['T2', false, false, 1, ['w'], '600519.SH|1w|forward'],
    ]);
    expect(jobs.map((j) => [j.symbol, j.timeframe, j.code, j.inputs, j.candles.length])).toEqual([
      ['600519.SH', '1w', 'plot(close)', { len: 3 }, 30],
      ['600519.SH', '1w', 'plot(open)', {}, 30],
    ]);
  });

  it('an overlay mounted before the bars arrive waits, then runs on them', async () => {
    const { runner, jobs } = recordingRunner();
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(12)) });
    const store = storeWith(host, { pineRunner: runner });
    const id = store.getState().mountPineScript('S', 'plot(close)');
    await store.getState().pineRunSettled(id);
    expect(store.getState().mountedScripts[0]).toMatchObject({ running: false, revision: 0, context: '' });
    expect(jobs).toHaveLength(0);
    await store.getState().refreshCandles(false);
    await flush();
    await store.getState().pineRunSettled(id);
    expect(jobs).toHaveLength(1);
    expect(store.getState().mountedScripts[0]).toMatchObject({ running: false, revision: 1, name: 'T1', context: '300750.SZ|1d|forward' });
  });
});
