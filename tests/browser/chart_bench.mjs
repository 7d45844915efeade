// Chart timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/chart_bench.mjs [runs] [--pine]
// - first paint of a 10,000-bar chart with five indicators (MA, BOLL, MACD, RSI, KDJ) after
//   the answer arrives: the back end computes the indicators ("compute_indicators" with the
//   bars in the arguments, as the back end cannot answer get_candles yet); the clock runs
//   from the moment the bars and results land in the store to the end of the frame that
//   paints them; with --pine, two Pine overlays instead (a two-average strategy with its
//   markers, and a script with bands, fill, background, bar colours, shapes, a label, a
//   box, a line and a table), run in the page's worker first;
// - frames per second while the chart is dragged;
// - the page's main script size.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { TWO_AVERAGES } from '../../frontend/tests/browser/pineScripts.mjs';
import { bars } from './benchBars.mjs';
import { launchBrowser, panFrames, root, startQuorvel, until } from './quorvel.mjs';

const runs = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 5);
const pine = process.argv.includes('--pine');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const KINDS = [
  ['MA', 'main', { p1: 5, p2: 10, p3: 20, p4: 60 }],
  ['BOLL', 'main', { period: 20, mult: 2 }],
  ['MACD', 'sub', { fast: 12, slow: 26, signal: 9 }],
  ['RSI', 'sub', { period: 14 }],
  ['KDJ', 'sub', { n: 9, m1: 3, m2: 3 }],
];

const PINE = [
  TWO_AVERAGES,
  `//@version=5
indicator("Kit", overlay=true)
basis = ta.sma(close, 20)
dev = 2 * ta.stdev(close, 20)
p1 = plot(basis + dev, "up")
p2 = plot(basis - dev, "down")
fill(p1, p2, color=color.new(#2962ff, 90))
bgcolor(close > basis + dev ? color.new(color.green, 85) : na)
barcolor(close > open ? color.new(#089981, 0) : color.new(#f23645, 0))
plotshape(ta.crossover(close, basis), style=shape.triangleup, location=location.belowbar, color=color.green, text="up")
var t = table.new(position.top_right, 2, 1)
if barstate.islast
    label.new(bar_index, high, "last")
    box.new(bar_index - 10, high, bar_index, low)
    line.new(bar_index - 20, low, bar_index, high, extend=extend.right)
    table.cell(t, 0, 0, "close")
    table.cell(t, 1, 0, str.tostring(close))
`,
];

const run = await startQuorvel();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const page = await context.newPage();
  await page.goto(run.url);
  const candles = bars(10_000);
  const paints = [];
  const rebuilds = [];
  let computeMs = 0;
  let seriesCount = 0;
  for (let i = 0; i < runs; i++) {
    await page.reload();
    await page.getByTestId('chart-pane').waitFor();
    await until('the start-up answers', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    const r = await page.evaluate(async ({ candles, kinds, pine, sources }) => {
      const store = window.__quorvelStore;
      const s = store.getState();
      const ctx = { thscode: s.activeSymbol.thscode, timeframe: s.timeframe, adjust: s.adjust };
      const key = `${ctx.thscode}|${ctx.timeframe}|${ctx.adjust}`;
      const t0 = performance.now();
      let state;
      if (pine) {
        const runner = store.deps.pine.runner;
        const mountedScripts = [];
        for (const [i, code] of sources.entries()) {
          const result = await runner.runPineScript({ code, candles, symbol: ctx.thscode, timeframe: ctx.timeframe, adjust: ctx.adjust, inputs: {}, cutoffIndex: null });
          mountedScripts.push({ ...result, id: `ov_${i}`, scriptId: null, name: result.title, code, visible: true, running: false, error: null, revision: 1, inputs: {}, context: key });
        }
        state = { mountedScripts };
      } else {
        const indicators = kinds.map(([kind, pane, params]) => ({ id: `ind_${kind}_1`, kind, name: kind, pane, visible: true, params }));
        const results = await window.__quorvelBridge.invoke('compute_indicators', {
          ...ctx,
          requests: indicators.map(({ id, kind, pane, params }) => ({ id, kind, pane, params })),
          upColor: '#089981',
          downColor: '#f23645',
          candles,
          cutoffIndex: null,
        });
        state = { indicators, computedIndicators: Object.fromEntries(results.map((x) => [x.id, x])), computedIndicatorsContext: key };
      }
      const computed = performance.now() - t0;
      const chart = window.__quorvelChart;
      const before = chart.rebuilds();
      const start = performance.now();
      store.setState({ ...state, candles, candlesContextKey: key, dataSource: 'tencent', error: null });
      while (chart.rebuilds() === before) await Promise.resolve();
      const rebuilt = performance.now() - start;
      // The chart paints in the frame's callbacks it asked for while rebuilding; this one
      // was asked for after them.
      await new Promise((r) => requestAnimationFrame(r));
      return { computed, rebuilt, painted: performance.now() - start, series: chart.series().length };
    }, { candles, kinds: KINDS, pine, sources: PINE });
    computeMs = r.computed;
    seriesCount = r.series;
    paints.push(r.painted);
    rebuilds.push(r.rebuilt);
  }
  console.log(
    pine
      ? `two Pine scripts run in the worker one after the other, 10,000 bars (last run): ${computeMs.toFixed(1)} ms`
      : `compute_indicators, 10,000 bars, 5 indicators (back end round trip, last run): ${computeMs.toFixed(1)} ms`,
  );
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
