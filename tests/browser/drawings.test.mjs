// Drawings on the real back end in browser mode, on the back end's own demo bars (given to
// the page as the raw "transform_candles" answer until the back end answers get_candles):
// every tool painted in both themes, drags, locks, strokes, positions, undo through a
// reload, and drawings kept per symbol in the back end's store.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { GALLERY } from './drawingGallery.mjs';
import { showBackEndBars, suiteSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
const session = suiteSession();

const frames2 = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A fresh load showing the demo bars of `symbol` (the default one when not given).
function withChart(body, symbol) {
  return session.withPage(async (ctx) => {
    const { page } = ctx;
    await page.getByTestId('chart-pane').waitFor();
    await until('the start-up answers', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    if (symbol) {
      await page.evaluate((code) => window.__quorvelStore.getState().setSymbol({ thscode: code, ticker: code.split('.')[0], name: code, exchange: 'X', asset_type: 'a-share', currency: 'CNY' }), symbol);
      await until('the symbol', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    }
    const candles = await showBackEndBars(page);
    await until('the drawn bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, candles.length));
    await until('the drawing layer', () => page.evaluate(() => !!window.__quorvelDrawings));
    await frames2(page);
    await body({ ...ctx, candles });
  });
}

const store = (page, fn, arg) => page.evaluate(fn, arg);
const drawingsOf = (page) => store(page, () => window.__quorvelStore.getState().drawings);
const storedOf = (page, symbol) => store(page, (s) => window.__quorvelBridge.invoke('get_drawings', { symbol: s }), symbol);
const sentOf = (frames, cmd, from = 0) => frames.sent.slice(from).filter((f) => f.cmd === cmd);
const toClient = (page, point) => store(page, (p) => window.__quorvelDrawings.toClient(p), point);

// The bars on screen and the price span of the middle of them: where gallery cells go.
async function viewCell(page, candles) {
  const range = await store(page, () => window.__quorvelChart.logicalRange());
  const from = Math.max(0, Math.ceil(range.from));
  const to = Math.min(candles.length - 1, Math.floor(range.to));
  const first = Math.round(from + (to - from) * 0.25);
  const last = Math.round(from + (to - from) * 0.75);
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = first; i <= last; i++) {
    lo = Math.min(lo, candles[i].low);
    hi = Math.max(hi, candles[i].high);
  }
  return { first, last, lo, hi };
}

const pointIn = (cell, candles, [u, v]) => ({
  time: candles[Math.round(cell.first + (cell.last - cell.first) * u)].time,
  price: Number((cell.lo + (cell.hi - cell.lo) * v).toFixed(2)),
});

function record(id, symbol, tool, points, style = {}) {
  const now = Date.now();
  return {
    id, symbol, layout_id: 'default', tool_type: tool, points,
    style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', ...style },
    locked: false, visible: true, created_at: now, updated_at: now,
  };
}

// Contact sheets of the tiles, four by four.
async function contactSheets(context, tiles, name) {
  const page = await context.newPage();
  try {
    for (let s = 0; s * 16 < tiles.length; s++) {
      const cells = tiles.slice(s * 16, s * 16 + 16)
        .map((t) => `<figure><img src="data:image/png;base64,${t.png.toString('base64')}"><figcaption>${t.tool}</figcaption></figure>`)
        .join('');
      await page.setContent(`<style>body{margin:0;background:#888;display:grid;grid-template-columns:repeat(4,360px);gap:4px;width:1452px}
        figure{margin:0;background:#000}img{width:360px;display:block}figcaption{font:12px sans-serif;color:#fff;padding:2px 4px}</style>${cells}`);
      await page.screenshot({ path: join(OUTPUT, `${name}-${s + 1}.png`), fullPage: true });
    }
  } finally {
    await page.close();
  }
}

describe('drawings on the real back end', () => {
  it('paints one drawing of every tool in both themes', async () => {
    mkdirSync(join(OUTPUT, 'gallery'), { recursive: true });
    await withChart(async ({ page, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      const cell = await viewCell(page, candles);
      const canvas = await page.getByTestId('chart-canvas').boundingBox();
      // The middle of the main pane, where the cell is.
      const clip = { x: canvas.x + 40, y: canvas.y + 40, width: canvas.width - 120, height: canvas.height * 0.62 };
      for (const theme of ['light', 'dark']) {
        await store(page, (t) => window.__quorvelStore.getState().setTheme(t), theme);
        await store(page, () => window.__quorvelStore.setState({ drawings: [], selectedDrawingId: null }));
        await frames2(page);
        const blank = await page.screenshot({ clip });
        const tiles = [];
        for (const [tool, spec] of Object.entries(GALLERY)) {
          const points = spec.points.map((uv) => pointIn(cell, candles, uv));
          await store(page, (d) => window.__quorvelStore.setState({ drawings: [d], selectedDrawingId: null }), record(`drw_gallery_${tool}`, symbol, tool, points, spec.style));
          await until(`${tool} on the pane`, () => page.evaluate(() => window.__quorvelDrawings.items().length === 1));
          await frames2(page);
          const png = await page.screenshot({ clip });
          assert.ok(!png.equals(blank), `${tool} paints something (${theme})`);
          tiles.push({ tool, png });
          writeFileSync(join(OUTPUT, 'gallery', `${theme}-${tool}.png`), png);
        }
        await contactSheets(session.context, tiles, `drawings-gallery-${theme}`);
      }
      // The toolbar with a group's fly-out open, and the style bar of a selected drawing.
      await store(page, (t) => window.__quorvelStore.getState().setTheme(t), 'light');
      const trend = record('drw_gallery_styled', symbol, 'fib_retracement', GALLERY.fib_retracement.points.map((uv) => pointIn(cell, candles, uv)));
      await store(page, (d) => window.__quorvelStore.setState({ drawings: [d], selectedDrawingId: d.id }), trend);
      for (const theme of ['light', 'dark']) {
        await store(page, (t) => window.__quorvelStore.getState().setTheme(t), theme);
        await page.locator('[data-group="fib_gann"] .dt-button').click({ button: 'right' });
        await page.getByTestId('flyout-fib_gann').waitFor();
        await page.screenshot({ path: join(OUTPUT, `drawings-toolbar-${theme}.png`) });
        await page.mouse.click(700, 500);
        await page.getByTestId('flyout-fib_gann').waitFor({ state: 'detached' });
      }
      await store(page, (t) => window.__quorvelStore.getState().setTheme(t), 'light');
    });
  });
});
