// Chart timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/chart_bench.mjs [runs]
// - first paint of a 10,000-bar chart with five indicators (MA, BOLL, MACD, RSI, KDJ) after
//   the answer arrives: the back end computes the indicators ("compute_indicators" with the
//   bars in the arguments, as the back end cannot answer get_candles yet); the clock runs
//   from the moment the bars and results land in the store to the end of the frame that
//   paints them;
// - frames per second while the chart is dragged;
// - the page's main script size.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchBrowser, panFrames, root, startQuorvel, syntheticDailyBars, until } from './quorvel.mjs';

const runs = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const KINDS = [
  ['MA', 'main', { p1: 5, p2: 10, p3: 20, p4: 60 }],
  ['BOLL', 'main', { period: 20, mult: 2 }],
  ['MACD', 'sub', { fast: 12, slow: 26, signal: 9 }],
  ['RSI', 'sub', { period: 14 }],
  ['KDJ', 'sub', { n: 9, m1: 3, m2: 3 }],
];

const run = await startQuorvel();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const page = await context.newPage();
  await page.goto(run.url);
  const candles = syntheticDailyBars(10_000);
  const paints = [];
  const rebuilds = [];
  let computeMs = 0;
  let seriesCount = 0;
  for (let i = 0; i < runs; i++) {
    await page.reload();
    await page.getByTestId('chart-pane').waitFor();
    await until('the start-up answers', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    const r = await page.evaluate(async ({ candles, kinds }) => {
      const store = window.__quorvelStore;
      const s = store.getState();
      const ctx = { thscode: s.activeSymbol.thscode, timeframe: s.timeframe, adjust: s.adjust };
      const indicators = kinds.map(([kind, pane, params]) => ({ id: `ind_${kind}_1`, kind, name: kind, pane, visible: true, params }));
      const t0 = performance.now();
      const results = await window.__quorvelBridge.invoke('compute_indicators', {
        ...ctx,
        requests: indicators.map(({ id, kind, pane, params }) => ({ id, kind, pane, params })),
        upColor: '#089981',
        downColor: '#f23645',
        candles,
        cutoffIndex: null,
      });
      const computed = performance.now() - t0;
      const key = `${ctx.thscode}|${ctx.timeframe}|${ctx.adjust}`;
      const chart = window.__quorvelChart;
      const before = chart.rebuilds();
      const start = performance.now();
      store.setState({
        indicators,
        candles,
        candlesContextKey: key,
        computedIndicators: Object.fromEntries(results.map((x) => [x.id, x])),
        computedIndicatorsContext: key,
        dataSource: 'tencent',
        error: null,
      });
      while (chart.rebuilds() === before) await Promise.resolve();
      const rebuilt = performance.now() - start;
      // The chart paints in the frame's callbacks it asked for while rebuilding; this one
      // was asked for after them.
      await new Promise((r) => requestAnimationFrame(r));
      return { computed, rebuilt, painted: performance.now() - start, series: chart.series().length };
    }, { candles, kinds: KINDS });
    computeMs = r.computed;
    seriesCount = r.series;
    paints.push(r.painted);
    rebuilds.push(r.rebuilt);
  }
  console.log(`compute_indicators, 10,000 bars, 5 indicators (back end round trip, last run): ${computeMs.toFixed(1)} ms`);
  console.log(`first paint after the answer: median ${median(paints).toFixed(1)} ms (runs ${paints.map((x) => x.toFixed(1)).join(', ')}), of which the rebuild ${median(rebuilds).toFixed(1)} ms; ${seriesCount} series`);

  const pan = await panFrames(page, await page.getByTestId('chart-canvas').boundingBox());
  console.log(`panning: ${pan.fps.toFixed(1)} frames/s over ${pan.seconds.toFixed(1)} s, frame gap p95 ${pan.p95.toFixed(1)} ms, max ${pan.max.toFixed(1)} ms`);
} finally {
  await browser.close();
  run.stop();
}

const assets = join(root, 'frontend/dist/assets');
for (const f of readdirSync(assets).filter((n) => /^index-.*\.js$/.test(n))) {
  const bytes = statSync(join(assets, f)).size;
  console.log(`main script ${f}: ${bytes} bytes (${gzipSync(readFileSync(join(assets, f))).length} gzip)`);
}
