// Prints run times of Pine scripts in the page's worker (headless Chromium): a two-average
// strategy on 5,000 bars and an RSI indicator on 10,000 bars, from the page's runner call to
// its answer (posting the bars, the run, normalising and checking the result included).
// Run: node --test tests/browser/pine.bench.mjs (after npm run build).
import { it } from 'node:test';
import { withShell } from './harness.mjs';
import { TWO_AVERAGES as MA2 } from './pineScripts.mjs';

const RSI = '//@version=5\nindicator("RSI", overlay=false)\nplot(ta.rsi(close, 14), "RSI")\nhline(70)\nhline(30)\n';

it('pine worker run times', async () => {
  await withShell({}, async ({ page }) => {
    const out = await page.evaluate(
      async ({ MA2, RSI }) => {
        const bars = (n) => {
          let p = 100;
          return Array.from({ length: n }, (_, i) => {
            const t = 946_684_800 + i * 86_400;
            const o = p;
            p = Math.max(1, p * (1 + Math.sin(i / 17) * 0.01 + Math.cos(i / 5) * 0.012));
            return { time: t, date_ms: t * 1000, open: o, high: Math.max(o, p) + 0.5, low: Math.min(o, p) - 0.5, close: p, volume: 1e6, turnover: 1e8 };
          });
        };
        const runner = window.__quorvelStore.deps.pine.runner;
        const time = async (code, candles) => {
          const t0 = performance.now();
          const r = await runner.runPineScript({ code, candles, symbol: '600519.SH', timeframe: '1d', adjust: 'forward', inputs: {}, cutoffIndex: null });
          return { ms: performance.now() - t0, trades: r.strategy?.trades.length ?? 0 };
        };
        const measure = async (code, n) => {
          const candles = bars(n);
          const cold = await time(code, candles);
          const runs = [];
          for (let i = 0; i < 7; i++) runs.push(await time(code, candles));
          const ms = runs.map((r) => r.ms).sort((a, b) => a - b);
          return { bars: n, first: Math.round(cold.ms), median: Math.round(ms[3]), min: Math.round(ms[0]), max: Math.round(ms[6]), trades: cold.trades };
        };
        return { strategy: await measure(MA2, 5000), rsi: await measure(RSI, 10000) };
      },
      { MA2, RSI },
    );
    console.log(`two-average strategy: ${JSON.stringify(out.strategy)}`);
    console.log(`RSI indicator: ${JSON.stringify(out.rsi)}`);
  });
});
