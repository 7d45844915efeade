// The chart's candles from the real binary with every outside service at a closed port:
// the first get_candles is answered with the back end's demo bars, labelled as demo, and
// a request for a series nobody asked for yet is answered as quickly.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerTo, suiteSession, until } from './quorvel.mjs';

const session = suiteSession();
const DEMO_NOTE = '所有行情数据源均不可用，已临时展示演示数据';

describe('candles offline', () => {
  it('answers the chart with demo bars labelled demo', async () => {
    await session.withPage(async ({ page, frames }) => {
      const answer = await until('the first get_candles answer', () => answerTo(frames, 'get_candles'));
      assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 300));
      assert.equal(answer.value.source, 'demo');
      assert.equal(answer.value.note, DEMO_NOTE);
      assert.equal(answer.value.live_merged, false);
      assert.equal(answer.value.candles.length, 520);
      await page.getByTestId('chart-pane').waitFor();
      await until('the demo badge', async () => (await page.evaluate(() => document.body.innerText)).includes('演示行情'));
      await page.screenshot({ path: new URL('./output/candles-offline-demo.png', import.meta.url).pathname });

      // A fresh series (not cached): every source refuses at once, so the answer is
      // prompt; the time is printed, not judged.
      const timed = await page.evaluate(async () => {
        const started = performance.now();
        const r = await window.__quorvelBridge.invoke('get_candles', { thscode: '600036.SH', timeframe: '1w', adjust: 'forward', forceRefresh: false });
        return { ms: performance.now() - started, source: r.source, bars: r.candles.length };
      });
      console.log(`first get_candles of a fresh series with every source closed: ${timed.ms.toFixed(1)} ms`);
      assert.equal(timed.source, 'demo');
      assert.ok(timed.bars > 100 && timed.bars < 520, `weekly demo bars: ${timed.bars}`);
      // Cached now: answered from memory, still saying demo.
      const again = await page.evaluate(() => window.__quorvelBridge.invoke('get_candles', { thscode: '600036.SH', timeframe: '1w', adjust: 'forward' }));
      assert.equal(again.source, 'demo');
    });
  });
});
