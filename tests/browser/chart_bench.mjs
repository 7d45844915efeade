// Chart timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/chart_bench.mjs [runs] [--bars=1000,10000,100000] [--pine] [--after-frame]
// For each bar count (after two switches and floors that warm up and are not counted, the
// first being the second instrument's first visit):
// - the switch to a chart with five indicators (MA, BOLL, MACD, RSI, KDJ) through the real
//   path: the store holds that many daily bars of two instruments (seeded before start-up
//   by commands_candles_roundtrip), the chart switches between them, the page's get_candles
//   is answered from the back end's store or series cache and the back end computes the
//   indicators; timed from the switch to the candle answer, to the store telling its
//   subscribers of the bars with their results, and (also from the candle answer) to the
//   end of the frame that paints bars and indicators, with the chart's rebuilds counted (and those that kept
//   the series and gave them new data); with --pine, two Pine overlays instead (a two-average strategy with its markers, and a script with
//   bands, fill, background, bar colours, shapes, a label, a box, a line and a table),
//   rerun in the page's worker on the new bars;
// - the floor, in the same page and alternating with the switches: the chart library alone
//   (its standalone build, a chart of its own of the same size) replacing its series by
//   the same series the pane shows after the switch (the bars, volume and every indicator
//   series on the same panes, converted beforehand), to the end of the frame that paints
//   them;
// - each switch and each floor starts from an idle page (no frame under way), or with
//   --after-frame right after a frame that painted a change of the page (as a click paints
//   its row), so that its paint waits for the display's next frame;
// - the indicator answer in the page: the five indicators on the shown bars asked through
//   the page's bridge (call to decoded results), and the JSON answer of the same call for
//   comparison when the bridge asks for another form;
// - frames per second while the chart is dragged (first bar count only);
// then the page's main script size.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { TWO_AVERAGES } from '../../frontend/tests/browser/pineScripts.mjs';
import { pageDir, panFrames, root, until, withBridgePage } from './quorvel.mjs';

const runs = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 21);
const pine = process.argv.includes('--pine');
const afterFrame = process.argv.includes('--after-frame');
const barsArg = process.argv.find((a) => a.startsWith('--bars='));
const BAR_COUNTS = barsArg ? barsArg.slice(7).split(',').map(Number) : [10_000];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const median = (xs) => quantile(xs, 0.5);
const CODES = [
  { thscode: '300750.SZ', ticker: '300750', name: '宁德时代', exchange: 'SZSE', asset_type: 'a-share', currency: 'CNY' },
  { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' },
];
const KINDS = ['MA', 'BOLL', 'MACD', 'RSI', 'KDJ'];
const LIBRARY = join(root, 'frontend/node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js');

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

const tool = process.env.QUORVEL_BENCH_BIN ?? join(root, 'build/src/startup/commands_candles_roundtrip');
const ms = (x) => x.toFixed(1);
const fmt = (xs) =>
  `median ${ms(median(xs))} ms, quartiles ${ms(quantile(xs, 0.25))}-${ms(quantile(xs, 0.75))}, range ${ms(Math.min(...xs))}-${ms(Math.max(...xs))} (${xs.length} runs: ${xs.map(ms).join(', ')})`;

// One switch: from setSymbol to the end of the chart's paint in the frame that paints the
// new bars with their indicator (or Pine) results.
function timeSwitch(page, ticker) {
  return page.evaluate(async ({ ticker, pine, afterFrame }) => {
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
    // The chart rebuilds in a microtask queued by the store change that brings the results
    // (or, while a frame of its own is under way, in that frame's callbacks) and paints in
    // the callbacks of the next frame it asked for while rebuilding; a frame callback asked
    // for right after the rebuild runs in that frame after them. (Polling on timers instead
    // can miss that frame and count the next one.)
    let rebuildsAtResults = null;
    let stored = 0;
    let painted, failed;
    const done = new Promise((resolve, reject) => {
      painted = resolve;
      failed = reject;
    });
    if (afterFrame) await window.__benchAfterFrame();
    const t0 = performance.now();
    const check = () => {
      if (chart.rebuilds() > rebuildsAtResults) requestAnimationFrame(() => painted(performance.now()));
      else if (performance.now() - t0 > 120_000) failed(new Error('no paint'));
      else requestAnimationFrame(check);
    };
    const stop = store.subscribe(() => {
      if (rebuildsAtResults !== null || !resultsIn()) return;
      stored = performance.now();
      rebuildsAtResults = chart.rebuilds();
      queueMicrotask(check);
    });
    const rebuildsBefore = chart.rebuilds();
    // Rebuilds that kept the series and gave them new data (a page without the count: none).
    const refills = () => chart.refills?.() ?? 0;
    const refillsBefore = refills();
    store.getState().setSymbol(ticker);
    const end = await done.finally(stop);
    bridge.getCandles = plain;
    // Rebuilds that come late (an event list, say) count too.
    await new Promise((r) => setTimeout(r, 300));
    return { total: end - t0, afterAnswer: end - answer, answer: answer - t0, stored: stored - t0, series: chart.series().length, rebuilds: chart.rebuilds() - rebuildsBefore, refills: refills() - refillsBefore };
  }, { ticker, pine, afterFrame });
}

// The floor: the library alone replacing its series by the ones the pane shows now.
function timeFloor(page) {
  return page.evaluate(async ({ afterFrame }) => {
    const LWC = window.LightweightCharts;
    const s = window.__quorvelStore.getState();
    const shift = 8 * 3600;
    const up = s.colorScheme === 'cn' ? '#f23645' : '#089981';
    const down = s.colorScheme === 'cn' ? '#089981' : '#f23645';
    // Everything converted to the library's points before the clock starts.
    const plans = [];
    plans.push({
      def: LWC.CandlestickSeries, pane: 0,
      options: { upColor: up, downColor: down, borderUpColor: up, borderDownColor: down, wickUpColor: up, wickDownColor: down },
      data: s.candles.map((c) => ({ time: c.time + shift, open: c.open, high: c.high, low: c.low, close: c.close })),
    });
    plans.push({
      def: LWC.HistogramSeries, pane: 0, scale: 'volume',
      options: { priceFormat: { type: 'volume' }, priceScaleId: 'volume', lastValueVisible: false, priceLineVisible: false },
      data: s.candles.map((c) => ({ time: c.time + shift, value: c.volume, color: `${c.close >= c.open ? up : down}52` })),
    });
    let nextPane = 1;
    for (const ind of s.indicators) {
      const r = s.computedIndicators[ind.id];
      if (!ind.visible || !r || r.series.length === 0) continue;
      const pane = ind.pane === 'sub' ? nextPane++ : 0;
      for (const ser of r.series) {
        const hist = ser.style === 'histogram';
        plans.push({
          def: hist ? LWC.HistogramSeries : LWC.LineSeries, pane,
          options: hist
            ? { color: ser.color, priceLineVisible: false, lastValueVisible: pane > 0 }
            : { color: ser.color, lineWidth: ser.line_width || 1, priceLineVisible: false, lastValueVisible: pane > 0, crosshairMarkerVisible: false },
          data: ser.data.map((p) => (hist && p.color ? { time: p.time + shift, value: p.value, color: p.color } : { time: p.time + shift, value: p.value })),
        });
      }
    }
    let f = window.__floor;
    if (!f) {
      const box = document.querySelector('[data-testid="chart-canvas"]').getBoundingClientRect();
      const el = document.createElement('div');
      el.style.cssText = `position:fixed;left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px;z-index:99999;background:#fff`;
      document.body.appendChild(el);
      const chart = LWC.createChart(el, { width: Math.floor(box.width), height: Math.floor(box.height), layout: { attributionLogo: false } });
      f = window.__floor = { el, chart, series: [] };
    }
    f.el.style.display = 'block';
    if (afterFrame) await window.__benchAfterFrame();
    const t0 = performance.now();
    for (const old of f.series) f.chart.removeSeries(old);
    f.series = plans.map((p) => {
      const series = f.chart.addSeries(p.def, p.options, p.pane);
      series.setData(p.data);
      if (p.scale) series.priceScale().applyOptions({ scaleMargins: { top: 0.8, bottom: 0 } });
      return series;
    });
    const n = s.candles.length;
    f.chart.timeScale().setVisibleLogicalRange({ from: Math.max(0, n - 140), to: n + 6 });
    await new Promise((r) => requestAnimationFrame(r));
    const ms = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(r));
    f.el.style.display = 'none';
    // The switch that follows starts from an idle page, as this floor did (after the
    // switch's wait): a frame still under way would make its paint wait for the next one.
    await new Promise((r) => setTimeout(r, 300));
    return { ms, series: plans.length, panes: nextPane };
  }, { afterFrame });
}

// The five indicators on the shown bars through the page's bridge, and as the JSON answer.
function timeIndicatorAnswer(page) {
  return page.evaluate(async () => {
    const store = window.__quorvelStore;
    const s = store.getState();
    const ctx = { thscode: s.activeSymbol.thscode, timeframe: s.timeframe, adjust: s.adjust };
    const instances = s.indicators.filter((i) => i.visible);
    const up = s.colorScheme === 'cn' ? '#f23645' : '#089981';
    const down = s.colorScheme === 'cn' ? '#089981' : '#f23645';
    let t0 = performance.now();
    const decoded = await store.deps.bridge.computeIndicators(ctx, instances, up, down, null);
    const page = performance.now() - t0;
    const requests = instances.map((i) => ({ id: i.id, kind: i.kind, pane: i.pane, params: i.params }));
    t0 = performance.now();
    const plain = await window.__quorvelBridge.invoke('compute_indicators', { ...ctx, requests, upColor: up, downColor: down, cutoffIndex: null });
    const json = performance.now() - t0;
    return { page, json, points: decoded.reduce((n, r) => n + r.series.reduce((m, x) => m + x.data.length, 0), 0), jsonPoints: plain.reduce((n, r) => n + r.series.reduce((m, x) => m + x.data.length, 0), 0) };
  });
}

const dir = mkdtempSync(join(tmpdir(), 'quorvel-chart-bench-'));
try {
  for (const [round, BARS] of BAR_COUNTS.entries()) {
    const data = join(dir, `data-${BARS}`);
    mkdirSync(data, { mode: 0o700 });
    for (const { thscode } of CODES) execFileSync(tool, ['seed', data, thscode, String(BARS)]);
    const frameBytes = [];
    const watchFrames = (page) =>
      page.on('websocket', (ws) => ws.on('framereceived', (f) => frameBytes.push(typeof f.payload === 'string' ? Buffer.byteLength(f.payload) : f.payload.length)));
    const contextOptions = { locale: 'zh-CN', bypassCSP: true };
    await withBridgePage(data, (page) => benchBars(page, BARS, round, frameBytes), { contextOptions, beforeLoad: watchFrames });
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}

async function benchBars(page, BARS, round, frameBytes) {
  await page.getByTestId('chart-pane').waitFor();
  await page.addScriptTag({ path: LIBRARY });
  // Returns once a frame has painted a small change of the page (a pixel's colour), just
  // after that frame.
  await page.evaluate(() => {
    const dot = document.createElement('div');
    dot.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;z-index:99999;background:red';
    document.body.appendChild(dot);
    window.__benchAfterFrame = async () => {
      dot.style.background = dot.style.background === 'red' ? 'blue' : 'red';
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    };
  });
  await until('the stored bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, BARS), 120_000);
  await page.evaluate(
    async ({ pine, kinds, sources }) => {
      const s = window.__quorvelStore.getState();
      if (pine) for (const [i, code] of sources.entries()) await s.pineRunSettled(s.mountPineScript(`bench ${i}`, code, null, {}));
      else for (const kind of kinds) s.addBuiltInIndicator(kind);
    },
    { pine, kinds: KINDS, sources: PINE },
  );
  await until('the first results', () => page.evaluate(() => window.__quorvelChart.series().some((s) => s.role === 'indicator' || s.role === 'pine')), 120_000);

  const total = [], afterAnswer = [], answered = [], storedAt = [], floor = [], rebuilds = [], refills = [], ratios = [];
  let seriesCount = 0, floorSeries = 0, panes = 0, firstVisit = null;
  const WARM_UP = 2;
  for (let i = 0; i < WARM_UP + runs; i++) {
    const r = await timeSwitch(page, CODES[(i + 1) % 2]);
    const f = pine ? null : await timeFloor(page);
    if (i === 0) firstVisit = r.total;
    if (i < WARM_UP) continue;
    total.push(r.total);
    afterAnswer.push(r.afterAnswer);
    answered.push(r.answer);
    storedAt.push(r.stored);
    rebuilds.push(r.rebuilds);
    refills.push(r.refills);
    seriesCount = r.series;
    if (f) {
      floor.push(f.ms);
      ratios.push(r.total / f.ms);
      floorSeries = f.series;
      panes = f.panes;
    }
  }
  console.log(`${BARS.toLocaleString('en')} stored bars, ${pine ? 'two Pine overlays' : 'five indicators'}, ${seriesCount} series, switching between two instruments:`);
  console.log(`  the first visit of the second instrument (not counted): ${ms(firstVisit)} ms`);
  console.log(`  the switch to the candle answer in the page: ${fmt(answered)}`);
  console.log(`  the switch to the store telling the page of the bars with their ${pine ? 'overlays' : 'indicators'}: ${fmt(storedAt)}`);
  console.log(`  the candle answer to the painted chart with its ${pine ? 'overlays' : 'indicators'}: ${fmt(afterAnswer)}`);
  console.log(`  the switch to the painted chart: ${fmt(total)}`);
  console.log(`  chart rebuilds per switch: ${rebuilds.join(', ')}`);
  console.log(`  of them keeping the series on the chart with new data (no series removed or added): ${refills.join(', ')}`);
  if (!pine) {
    console.log(`  floor, the library alone replacing ${floorSeries} series on ${panes} panes: ${fmt(floor)}`);
    console.log(`  switch / floor: ${(median(total) / median(floor)).toFixed(2)} (medians); each switch over the floor after it: median ${median(ratios).toFixed(2)}, quartiles ${quantile(ratios, 0.25).toFixed(2)}-${quantile(ratios, 0.75).toFixed(2)}`);
    const page_ = [], json = [];
    let points = 0;
    frameBytes.length = 0;
    for (let i = 0; i < runs; i++) {
      const r = await timeIndicatorAnswer(page);
      page_.push(r.page);
      json.push(r.json);
      points = r.points;
      if (r.points !== r.jsonPoints) throw new Error(`the page's answer has ${r.points} points, the JSON one ${r.jsonPoints}`);
    }
    const sizes = [...new Set(frameBytes)].sort((a, b) => b - a).slice(0, 2);
    console.log(`  the five indicators through the page's bridge (${points} points): ${fmt(page_)}`);
    console.log(`  the same as the JSON answer: ${fmt(json)}; largest answer frames ${sizes.join(' and ')} bytes`);
  }
  if (round === 0) {
    const pan = await panFrames(page, await page.getByTestId('chart-canvas').boundingBox());
    console.log(`panning: ${pan.fps.toFixed(1)} frames/s over ${pan.seconds.toFixed(1)} s, frame gap p95 ${pan.p95.toFixed(1)} ms, max ${pan.max.toFixed(1)} ms`);
  }
}

const assets = join(pageDir, 'assets');
for (const f of readdirSync(assets).filter((n) => /^index-.*\.js$/.test(n))) {
  const bytes = statSync(join(assets, f)).size;
  console.log(`main script ${f}: ${bytes} bytes (${gzipSync(readFileSync(join(assets, f))).length} gzip)`);
}
