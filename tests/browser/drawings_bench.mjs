// Drawing timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/drawings_bench.mjs
// - frames per second while a 10,000-bar chart with 500 drawings is dragged: every tool in
//   turn spread over the last 2,000 bars, the same all on screen, and the six default
//   favourite tools spread over the last 2,000 bars;
// - hitTestDrawing over those 500 drawings, from the page (mean of 5,000 calls at random
//   points of the pane).
import { GALLERY } from './drawingGallery.mjs';
import { bars } from './benchBars.mjs';
import { panFrames, startSession, until } from './quorvel.mjs';

const COUNT = 500;
const session = await startSession();
try {
  await session.withPage(async ({ page }) => {
    await page.getByTestId('chart-pane').waitFor();
    await until('the start-up answers', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    const candles = bars(10_000);
    await page.evaluate((candles) => {
      const store = window.__quorvelStore;
      const s = store.getState();
      store.setState({ candles, candlesContextKey: `${s.activeSymbol.thscode}|${s.timeframe}|${s.adjust}`, dataSource: 'tencent', error: null });
    }, candles);
    await until('the bars on the chart', () => page.evaluate(() => window.__quorvelChart?.series()[0]?.points === 10_000));
    const box = await page.getByTestId('chart-canvas').boundingBox();
    const every = Object.entries(GALLERY);
    const favourites = every.filter(([id]) => ['rectangle', 'text_note', 'price_range', 'horizontal_line', 'fib_retracement', 'trend_line'].includes(id));

    // 500 drawings, cells of `width` bars side by side ending at the last bar.
    const place = (span, tools) => {
      const width = Math.max(6, Math.floor(span / 25));
      return Array.from({ length: COUNT }, (_, k) => {
        const [tool, spec] = tools[k % tools.length];
        const last = candles.length - 1 - (k % 25) * Math.floor(span / 25);
        const first = Math.max(0, last - width);
        const slice = candles.slice(first, last + 1);
        const lo = Math.min(...slice.map((c) => c.low));
        const hi = Math.max(...slice.map((c) => c.high));
        return {
          id: `drw_bench_${k}`, symbol: 'X', layout_id: 'default', tool_type: tool,
          points: spec.points.map(([u, v]) => ({ time: candles[Math.round(first + (last - first) * u)].time, price: lo + (hi - lo) * v })),
          style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', ...spec.style },
          locked: false, visible: true, created_at: 1, updated_at: 1,
        };
      });
    };

    const scenarios = [
      ['of every tool in turn, spread over the last 2,000 bars', 2000, every],
      ['of every tool in turn, all on screen (the last 140 bars)', 140, every],
      ['of the six default favourite tools, spread over the last 2,000 bars', 2000, favourites],
    ];
    for (const [name, span, tools] of scenarios) {
      await page.evaluate((drawings) => window.__quorvelStore.setState({ drawings }), place(span, tools));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const painted = await page.evaluate(() => window.__quorvelDrawings.items().length);
      const pan = await panFrames(page, box);
      console.log(`500 drawings ${name} (${painted} mapped): panning ${pan.fps.toFixed(1)} frames/s over ${pan.seconds.toFixed(1)} s, frame gap p95 ${pan.p95.toFixed(1)} ms, max ${pan.max.toFixed(1)} ms`);
      const hit = await page.evaluate((b) => {
        const n = 5000;
        const xs = Array.from({ length: n }, () => [b.x + Math.random() * (b.width - 70), b.y + Math.random() * (b.height - 30)]);
        let found = 0;
        const t0 = performance.now();
        for (const [x, y] of xs) if (window.__quorvelDrawings.hitAt(x, y)) found++;
        return { ms: (performance.now() - t0) / n, found };
      }, box);
      console.log(`  hitTestDrawing over 500 drawings: ${(hit.ms * 1000).toFixed(1)} µs a call (${hit.found} of 5000 random points hit a drawing)`);
    }
  });
} finally {
  await session.stop();
}
