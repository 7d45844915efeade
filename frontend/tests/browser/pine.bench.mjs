// Prints run times of Pine scripts in the page's worker (headless Chromium): a two-average
// strategy on 5,000 bars and an RSI indicator on 10,000 bars, from the page's runner call to
// its answer (posting the bars, the run, normalising and checking the result included),
// beside the engine alone under node on the same bars, and their ratio; medians of 7.
// Run: node --test tests/browser/pine.bench.mjs (after npm run build).
import { it } from 'node:test';
import { PineTS } from '../../node_modules/pinets/dist/pinets.min.es.js';
import { withShell } from './harness.mjs';
import { TWO_AVERAGES as MA2 } from './pineScripts.mjs';

const RSI = '//@version=5\nindicator("RSI", overlay=false)\nplot(ta.rsi(close, 14), "RSI")\nhline(70)\nhline(30)\n';
const RUNS = 7;

function bars(n) {
  let p = 100;
  return Array.from({ length: n }, (_, i) => {
    const t = 946_684_800 + i * 86_400;
    const o = p;
    p = Math.max(1, p * (1 + Math.sin(i / 17) * 0.01 + Math.cos(i / 5) * 0.012));
    return { time: t, date_ms: t * 1000, open: o, high: Math.max(o, p) + 0.5, low: Math.min(o, p) - 0.5, close: p, volume: 1e6, turnover: 1e8 };
  });
}

const median = (ms) => ms.slice().sort((a, b) => a - b)[Math.floor(ms.length / 2)];

// The engine by itself: the same bars as klines, the same script, no worker and no glue.
async function engineAlone(code, candles) {
  const klines = candles.map((c) => ({
    openTime: c.date_ms,
    open: c.open,
    high: c.high,
    low: c.low,
    close: c.close,
    volume: c.volume,
    closeTime: c.date_ms + 86_399_999,
  }));
  const once = async () => {
    const t0 = performance.now();
    const ctx = await new PineTS(klines, '600519.SH', 'D', klines.length).run(code);
    return { ms: performance.now() - t0, trades: ctx.strategy?.closedtrades?.length ?? 0 };
  };
  const cold = await once();
  const ms = [];
  for (let i = 0; i < RUNS; i++) ms.push((await once()).ms);
  return { median: median(ms), trades: cold.trades };
}

it('pine worker run times against the engine alone', async () => {
  const cases = [
    { name: 'two-average strategy', code: MA2, candles: bars(5000) },
    { name: 'RSI indicator', code: RSI, candles: bars(10000) },
  ];
  await withShell({}, async ({ page }) => {
    for (const c of cases) {
      const worker = await page.evaluate(
        async ({ code, candles, runs }) => {
          const runner = window.__quorvelStore.deps.pine.runner;
          const time = async () => {
            const t0 = performance.now();
            const r = await runner.runPineScript({ code, candles, symbol: '600519.SH', timeframe: '1d', adjust: 'forward', inputs: {}, cutoffIndex: null });
            return { ms: performance.now() - t0, trades: r.strategy?.totalClosedTrades ?? 0 };
          };
          const cold = await time();
          const ms = [];
          for (let i = 0; i < runs; i++) ms.push((await time()).ms);
          ms.sort((a, b) => a - b);
          return { first: cold.ms, median: ms[Math.floor(runs / 2)], min: ms[0], max: ms[runs - 1], trades: cold.trades };
        },
        { code: c.code, candles: c.candles, runs: RUNS },
      );
      const alone = await engineAlone(c.code, c.candles);
      const r = (x) => Math.round(x);
      console.log(
        `${c.name}, ${c.candles.length} bars: worker round trip median ${r(worker.median)} ms (first ${r(worker.first)}, min ${r(worker.min)}, max ${r(worker.max)}), ` +
          `engine alone under node ${r(alone.median)} ms, ratio ${(worker.median / alone.median).toFixed(2)}; closed trades ${worker.trades} / ${alone.trades}`,
      );
    }
  });
});
