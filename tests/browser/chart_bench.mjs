// Chart timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/chart_bench.mjs [runs] [--pine]
// - first paint of a 10,000-bar chart with five indicators (MA, BOLL, MACD, RSI, KDJ)
//   through the real path: the store holds 10,000 daily bars of two instruments (seeded
//   before start-up by commands_candles_roundtrip), the chart switches between them, the
//   page's get_candles is answered from the back end's store or series cache and the back
//   end computes the indicators; timed from the switch and from the candle answer to the
//   end of the frame that paints bars and indicators; with --pine, two Pine overlays
//   instead (a two-average strategy with its markers, and a script with bands, fill,
//   background, bar colours, shapes, a label, a box, a line and a table), rerun in the
//   page's worker on the new bars;
// - frames per second while the chart is dragged;
// - the page's main script size.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { TWO_AVERAGES } from '../../frontend/tests/browser/pineScripts.mjs';
import { launchBrowser, pageDir, panFrames, root, startQuorvel, until } from './quorvel.mjs';

const runs = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 6);
const pine = process.argv.includes('--pine');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const BARS = 10_000;
const CODES = [
  { thscode: '300750.SZ', ticker: '300750', name: '宁德时代', exchange: 'SZSE', asset_type: 'a-share', currency: 'CNY' },
  { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' },
];
const KINDS = ['MA', 'BOLL', 'MACD', 'RSI', 'KDJ'];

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

const tool = process.env.QUORVEL_BENCH_BIN ?? join(root, 'build/src/commands/commands_candles_roundtrip');
const dir = mkdtempSync(join(tmpdir(), 'quorvel-chart-bench-'));
const data = join(dir, 'data');
mkdirSync(data, { mode: 0o700 });
for (const { thscode } of CODES) execFileSync(tool, ['seed', data, thscode, String(BARS)]);

const run = await startQuorvel({ QUORVEL_DATA_DIR: data });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const page = await context.newPage();
  await page.goto(run.url);
  await page.getByTestId('chart-pane').waitFor();
  await until('the stored bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, BARS));
  await page.evaluate(async ({ pine, kinds, sources }) => {
    const s = window.__quorvelStore.getState();
    if (pine) for (const [i, code] of sources.entries()) await s.pineRunSettled(s.mountPineScript(`bench ${i}`, code, null, {}));
    else for (const kind of kinds) s.addBuiltInIndicator(kind);
  }, { pine, kinds: KINDS, sources: PINE });
  await until('the first results', () => page.evaluate(() => window.__quorvelChart.series().some((s) => s.role === 'indicator' || s.role === 'pine')), 60_000);

  const total = [];
  const afterAnswer = [];
  const answered = [];
  let seriesCount = 0;
  for (let i = 0; i < runs; i++) {
    const r = await page.evaluate(async ({ ticker, pine }) => {
      const store = window.__quorvelStore;
      const chart = window.__quorvelChart;
      const key = `${ticker.thscode}|1d|forward`;
      const bridge = store.deps.bridge;
      const plain = bridge.getCandles;
      let answer = 0;
      bridge.getCandles = async (...a) => {
        const got = await plain(...a);
        answer = performance.now();
        return got;
      };
      // Done when the results of the new bars are in the store and a rebuild after that
      // has painted.
      const resultsIn = () => {
        const s = store.getState();
        if (s.candlesContextKey !== key || s.loading) return false;
        if (pine) return s.mountedScripts.every((o) => o.context === key && !o.running);
        return s.computedIndicatorsContext === key;
      };
      // The chart rebuilds in a microtask after the store change that brings the results.
      let rebuildsAtResults = null;
      const stop = store.subscribe(() => {
        if (rebuildsAtResults === null && resultsIn()) rebuildsAtResults = chart.rebuilds();
      });
      const t0 = performance.now();
      store.getState().setSymbol(ticker);
      for (;;) {
        await new Promise((r) => setTimeout(r, 0));
        if (rebuildsAtResults !== null && chart.rebuilds() > rebuildsAtResults) break;
        if (performance.now() - t0 > 60_000) throw new Error('no paint');
      }
      stop();
      // The chart paints in the frame's callbacks it asked for while rebuilding; this one
      // was asked for after them.
      await new Promise((r) => requestAnimationFrame(r));
      const end = performance.now();
      bridge.getCandles = plain;
      return { total: end - t0, afterAnswer: end - answer, answer: answer - t0, series: chart.series().length };
    }, { ticker: CODES[(i + 1) % 2], pine });
    total.push(r.total);
    afterAnswer.push(r.afterAnswer);
    answered.push(r.answer);
    seriesCount = r.series;
  }
  const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (runs ${xs.map((x) => x.toFixed(1)).join(', ')})`;
  console.log(`${BARS.toLocaleString('en')} stored bars, ${pine ? 'two Pine overlays' : 'five indicators'}, ${seriesCount} series, switching between two instruments:`);
  console.log(`  the switch to the candle answer in the page: ${fmt(answered)}`);
  console.log(`  the candle answer to the painted chart with its ${pine ? 'overlays' : 'indicators'}: ${fmt(afterAnswer)}`);
  console.log(`  the switch to the painted chart: ${fmt(total)}`);

  const pan = await panFrames(page, await page.getByTestId('chart-canvas').boundingBox());
  console.log(`panning: ${pan.fps.toFixed(1)} frames/s over ${pan.seconds.toFixed(1)} s, frame gap p95 ${pan.p95.toFixed(1)} ms, max ${pan.max.toFixed(1)} ms`);
} finally {
  await browser.close();
  run.stop();
  rmSync(dir, { recursive: true, force: true });
}

const assets = join(pageDir, 'assets');
for (const f of readdirSync(assets).filter((n) => /^index-.*\.js$/.test(n))) {
  const bytes = statSync(join(assets, f)).size;
  console.log(`main script ${f}: ${bytes} bytes (${gzipSync(readFileSync(join(assets, f))).length} gzip)`);
}
