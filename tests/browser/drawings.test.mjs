// Drawings on the real back end in browser mode, on the bars its get_candles answers
// (offline: its deterministic demo series): every tool painted in both themes, drags,
// locks, strokes, positions, undo through a reload, and drawings kept per symbol in the
// back end's store.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { GALLERY } from './drawingGallery.mjs';
import { suiteSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
const session = suiteSession();

// The candles of the chart context once the page has them, drawn on the chart.
async function chartBars(page) {
  await until('the candles', () => page.evaluate(() => {
    const s = window.__quorvelStore.getState();
    return !s.loading && s.candles.length > 0 && s.candlesContextKey === `${s.activeSymbol.thscode}|${s.timeframe}|${s.adjust}`;
  }));
  const candles = await page.evaluate(() => window.__quorvelStore.getState().candles);
  await until('the drawn bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, candles.length));
  return candles;
}

const frames2 = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A fresh load showing the bars of `symbol` (the default one when not given).
function withChart(body, symbol) {
  return session.withPage(async (ctx) => {
    const { page } = ctx;
    await page.getByTestId('chart-pane').waitFor();
    await until('the start-up answers', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    if (symbol) await page.evaluate((code) => window.__quorvelStore.getState().setSymbol({ thscode: code, ticker: code.split('.')[0], name: code, exchange: 'X', asset_type: 'a-share', currency: 'CNY' }), symbol);
    const candles = await chartBars(page);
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
        // Selected: the handles.
        const selected = [];
        for (const tool of ['horizontal_line', 'vertical_line', 'brush', 'text_note', 'fib_retracement', 'long_position', 'callout', 'gann_square']) {
          const spec = GALLERY[tool];
          const d = record(`drw_gallery_${tool}`, symbol, tool, spec.points.map((uv) => pointIn(cell, candles, uv)), spec.style);
          await store(page, (x) => window.__quorvelStore.setState({ drawings: [x], selectedDrawingId: x.id }), d);
          await until(`${tool} selected`, () => page.evaluate(() => window.__quorvelDrawings.items()[0]?.selected === true));
          await frames2(page);
          selected.push({ tool, png: await page.screenshot({ clip }) });
        }
        await contactSheets(session.context, selected, `drawings-selected-${theme}`);
        await store(page, () => window.__quorvelStore.setState({ drawings: [], selectedDrawingId: null }));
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

  // A two-point line through bars `a` and `b` of the chart, stored through the store.
  async function addLine(page, candles, a, b, style) {
    const points = [
      { time: candles[a].time, price: candles[a].close },
      { time: candles[b].time, price: candles[b].close },
    ];
    const id = await store(page, ({ points, style }) => window.__quorvelStore.getState().addDrawing('trend_line', points, style), { points, style });
    await store(page, () => window.__quorvelStore.getState().setSelectedDrawingId(null));
    await frames2(page);
    return { id, points };
  }

  // Drags with the primary button from one client point to another in small steps.
  async function drag(page, from, path) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (const p of path) await page.mouse.move(p.x, p.y, { steps: 4 });
    await page.mouse.up();
    await frames2(page);
  }

  async function clearAll(page, symbol) {
    await store(page, (s) => window.__quorvelBridge.invoke('clear_drawings', { symbol: s }), symbol);
    await store(page, () => window.__quorvelStore.setState({ drawings: [], undoStack: [], redoStack: [] }));
  }

  const middle = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

  it('saves nothing for a drag back to the start, once for a move of one bar, and never moves a locked line', async () => {
    await withChart(async ({ page, frames, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      await clearAll(page, symbol);
      const n = candles.length;
      const { id, points } = await addLine(page, candles, n - 40, n - 20);
      const [a, b] = await Promise.all(points.map((p) => toClient(page, p)));
      const grab = middle(a, b);
      const step = (await toClient(page, { time: candles[n - 19].time, price: points[1].price })).x - b.x;
      assert.ok(step > 3, `bar spacing ${step}`);

      let sent = frames.sent.length;
      await drag(page, grab, [{ x: grab.x + 5 * step, y: grab.y - 40 }, grab]);
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 0, 'a drag back to the start saves nothing');
      assert.deepEqual((await storedOf(page, symbol))[0].points, points);

      sent = frames.sent.length;
      await drag(page, grab, [{ x: grab.x + step / 2, y: grab.y }, { x: grab.x + step, y: grab.y }]);
      await until('the saved move', () => sentOf(frames, 'upsert_drawing', sent).length > 0);
      await frames2(page);
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 1, 'one bar saves once');
      const moved = [
        { time: candles[n - 39].time, price: points[0].price },
        { time: candles[n - 19].time, price: points[1].price },
      ];
      assert.deepEqual((await storedOf(page, symbol))[0].points, moved);

      // Locked, by the drawing's own lock or by lock-all from the toolbar.
      await store(page, (d) => window.__quorvelStore.getState().updateDrawing(d, { locked: true }), id);
      const again = middle(...(await Promise.all(moved.map((p) => toClient(page, p)))));
      sent = frames.sent.length;
      await drag(page, again, [{ x: again.x + 3 * step, y: again.y + 20 }]);
      await store(page, (d) => window.__quorvelStore.getState().updateDrawing(d, { locked: false }), id);
      await page.getByTitle('锁定全部画线').click();
      await drag(page, again, [{ x: again.x + 3 * step, y: again.y + 20 }]);
      await page.getByTitle('解锁全部画线').click();
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 1, 'only the unlock was saved');
      assert.deepEqual((await storedOf(page, symbol))[0].points, moved);
      assert.equal(await store(page, () => window.__quorvelStore.getState().selectedDrawingId), id, 'a locked drawing is still selected');
    });
  });

  it('creates no stroke under 5 px, and a stroke from a real drag', async () => {
    await withChart(async ({ page, frames }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      await clearAll(page, symbol);
      const box = await page.getByTestId('chart-canvas').boundingBox();
      const start = { x: box.x + box.width * 0.4, y: box.y + box.height * 0.3 };
      await page.getByTitle(/^画笔与几何图形（当前：画笔/).click();
      const sent = frames.sent.length;
      await drag(page, start, [{ x: start.x + 3, y: start.y + 2 }]);
      assert.equal((await drawingsOf(page)).length, 0);
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 0);
      await drag(page, start, [{ x: start.x + 60, y: start.y + 30 }, { x: start.x + 120, y: start.y - 10 }]);
      const [stroke] = await drawingsOf(page);
      assert.equal(stroke.tool_type, 'brush');
      assert.ok(stroke.points.length >= 8, `${stroke.points.length} samples`);
      await until('the stored stroke', async () => (await storedOf(page, symbol)).length === 1);
      assert.equal(await store(page, () => window.__quorvelStore.getState().activeTool), 'crosshair');
    });
  });

  it('places a long position at 10 with its target at 10.6 and its stop at 9.7', async () => {
    await withChart(async ({ page, candles }) => {
      await clearAll(page, '000001.SZ');
      // The demo series of this code trades between about 10.4 and 15.5: with all of it on
      // screen, 10 lies in the margin below the lowest bar.
      await store(page, () => window.__quorvelStore.getState().requestRange('ALL'));
      await frames2(page);
      const low = candles.reduce((best, c, k) => (c.low < candles[best].low ? k : best), 0);
      const i = Math.max(1, low - 30);
      const at = await toClient(page, { time: candles[i].time, price: 10 });
      const pane = await page.getByTestId('chart-canvas').boundingBox();
      assert.ok(at && at.y > pane.y && at.y < pane.y + pane.height - 40 && at.x > pane.x && at.x < pane.x + pane.width - 80, `price 10 is on the main pane: ${JSON.stringify(at)}`);
      await page.getByTitle(/^预测、成交量与测量（当前：多头头寸/).click();
      await page.mouse.click(at.x, at.y);
      await until('the stored position', async () => (await storedOf(page, '000001.SZ')).length === 1);
      const [pos] = await storedOf(page, '000001.SZ');
      const [entry, target, stop] = pos.points;
      assert.equal(pos.tool_type, 'long_position');
      assert.equal(entry.time, candles[i].time);
      assert.deepEqual([entry.price, target.price, stop.price].map((p) => p.toFixed(2)), ['10.00', '10.60', '9.70']);
      const span = candles.at(-1).time - candles[0].time;
      assert.equal(target.time, Math.round(entry.time + Math.max(86_400, 0.08 * span)));
      assert.equal(stop.time, target.time);
    }, '000001.SZ');
  });

  it('undoes and redoes through the back end, so a reload shows the same drawings', async () => {
    await withChart(async ({ page, frames, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      await clearAll(page, symbol);
      const n = candles.length;
      const first = await addLine(page, candles, n - 60, n - 50);
      const second = await addLine(page, candles, n - 30, n - 10);
      await page.locator('body').click({ position: { x: 5, y: 890 } });
      const sent = frames.sent.length;
      await page.keyboard.press('Control+z');
      await until('the undo written', () => sentOf(frames, 'replace_drawings', sent).length === 1);
      assert.deepEqual((await storedOf(page, symbol)).map((d) => d.id), [first.id]);
      await page.keyboard.press('Control+Shift+z');
      await until('the redo written', () => sentOf(frames, 'replace_drawings', sent).length === 2);
      assert.deepEqual((await storedOf(page, symbol)).map((d) => d.id), [first.id, second.id]);
      await page.keyboard.press('Control+z');
      await until('the second undo written', () => sentOf(frames, 'replace_drawings', sent).length === 3);
      await page.reload();
      await page.getByTestId('chart-pane').waitFor();
      await until('the reloaded drawings', async () => (await drawingsOf(page)).length > 0);
      assert.deepEqual((await drawingsOf(page)).map((d) => d.id), [first.id]);
      await chartBars(page);
      await until('the line on the chart', () => page.evaluate(() => window.__quorvelDrawings?.items().length === 1));
    });
  });

  it('keeps each symbol\'s drawings to itself', async () => {
    await withChart(async ({ page, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      await clearAll(page, symbol);
      await clearAll(page, '600519.SH');
      const n = candles.length;
      const mine = await addLine(page, candles, n - 30, n - 10);
      await until('stored', async () => (await storedOf(page, symbol)).length === 1);
      const switchTo = async (code) => {
        await store(page, (c) => window.__quorvelStore.getState().setSymbol({ thscode: c, ticker: c.split('.')[0], name: c, exchange: 'X', asset_type: 'a-share', currency: 'CNY' }), code);
        return chartBars(page);
      };
      const other = await switchTo('600519.SH');
      await frames2(page);
      assert.deepEqual(await drawingsOf(page), []);
      assert.equal(await store(page, () => window.__quorvelDrawings.items().length), 0);
      const theirs = await addLine(page, other, other.length - 20, other.length - 5);
      await until('stored there', async () => (await storedOf(page, '600519.SH')).length === 1);
      assert.deepEqual((await storedOf(page, symbol)).map((d) => d.id), [mine.id]);
      assert.deepEqual((await storedOf(page, '600519.SH')).map((d) => [d.id, d.symbol]), [[theirs.id, '600519.SH']]);
      await switchTo(symbol);
      await until('the first symbol\'s line', async () => (await drawingsOf(page)).map((d) => d.id).join() === mine.id);
      await until('painted', () => page.evaluate((id) => window.__quorvelDrawings.items().map((i) => i.id).join() === id, mine.id));
    });
  });

  it('types a note in place as one save, finishes a path on a double-click, and zooms into a box', async () => {
    await withChart(async ({ page, frames, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      await clearAll(page, symbol);
      const box = await page.getByTestId('chart-canvas').boundingBox();
      const p = (fx, fy) => ({ x: box.x + box.width * fx, y: box.y + box.height * fy });

      await page.getByTitle(/^文字与价格标注（当前：文字标注/).click();
      await page.mouse.click(p(0.3, 0.3).x, p(0.3, 0.3).y);
      const editor = page.getByTestId('text-note-editor');
      await editor.waitFor();
      await until('the new note stored', async () => (await storedOf(page, symbol)).length === 1);
      let sent = frames.sent.length;
      await page.keyboard.type('支撑位 9.8');
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 0, 'nothing saved while typing');
      await page.keyboard.press('Escape');
      await editor.waitFor({ state: 'detached' });
      await until('the typed note stored', async () => (await storedOf(page, symbol))[0].style.text === '支撑位 9.8');
      assert.equal(sentOf(frames, 'upsert_drawing', sent).length, 1, 'the session saved once');
      assert.equal(await store(page, () => window.__quorvelStore.getState().undoStack.length), 2, 'adding and typing: two steps');

      await page.getByTitle(/^画笔与几何图形/).click({ button: 'right' });
      await page.getByTestId('flyout-brush_shapes').locator('[data-tool="path"] .dt-flyout-choose').click();
      await page.getByTestId('drawing-hint').filter({ hasText: '折线路径（已点 0 点，双击或回车完成）' }).waitFor();
      for (const [fx, fy] of [[0.4, 0.5], [0.5, 0.35]]) await page.mouse.click(p(fx, fy).x, p(fx, fy).y);
      await page.mouse.dblclick(p(0.6, 0.45).x, p(0.6, 0.45).y);
      await until('the path', async () => (await drawingsOf(page)).some((d) => d.tool_type === 'path'));
      const path = (await drawingsOf(page)).find((d) => d.tool_type === 'path');
      assert.equal(path.points.length, 3, JSON.stringify(path.points));

      await page.getByTitle('框选放大').click();
      const before = await store(page, () => window.__quorvelChart.logicalRange());
      await drag(page, p(0.55, 0.3), [p(0.7, 0.6)]);
      const after = await store(page, () => window.__quorvelChart.logicalRange());
      assert.ok(after.to - after.from < (before.to - before.from) / 3, `zoomed ${JSON.stringify([before, after])}`);
      await page.getByRole('button', { name: '恢复视野' }).click();
      await frames2(page);
      const fitted = await store(page, () => window.__quorvelChart.logicalRange());
      assert.ok(fitted.from <= 0 && fitted.to >= candles.length - 1, JSON.stringify(fitted));
      assert.equal(await page.getByRole('button', { name: '恢复视野' }).count(), 0);
    });
  });

  it('picks the replay start with a click on a bar', async () => {
    await withChart(async ({ page, candles }) => {
      await page.getByRole('button', { name: '回放' }).click();
      await page.getByText('K 线回放选点：请在图表中点击任意历史 K 线作为回放起点').waitFor();
      const i = candles.length - 30;
      const at = await toClient(page, { time: candles[i].time, price: candles[i].close });
      await page.mouse.click(at.x, at.y);
      await until('the replay', () => page.evaluate(() => window.__quorvelStore.getState().replay.active));
      assert.equal(await store(page, () => window.__quorvelStore.getState().replay.cutoffIndex), i);
      await store(page, () => window.__quorvelStore.getState().exitReplay());
    });
  });

  it('skips stored drawings it cannot map, shows the rest, and keeps keys it does not know', async () => {
    await withChart(async ({ page, candles }) => {
      const symbol = await store(page, () => window.__quorvelStore.getState().activeSymbol.thscode);
      const n = candles.length;
      const good = record('drw_kept_1', symbol, 'trend_line', [
        { time: candles[n - 30].time, price: candles[n - 30].close },
        { time: candles[n - 10].time, price: candles[n - 10].close },
      ], { futureKey: { curve: 0.5 } });
      const broken = [
        record('drw_broken_1', symbol, 'trend_line', [{ time: candles[n - 20].time, price: candles[n - 20].close }]),
        record('drw_broken_2', symbol, 'rectangle', [{ time: candles[n - 20].time }, { time: candles[n - 5].time, price: 1 }]),
        record('drw_broken_3', symbol, 'horizontal_line', []),
      ];
      await store(page, (a) => window.__quorvelBridge.invoke('replace_drawings', a), { symbol, drawings: [...broken, good] });
      await page.reload();
      await page.getByTestId('chart-pane').waitFor();
      await until('the stored drawings', async () => (await drawingsOf(page)).length === 4);
      await chartBars(page);
      await until('the painted line', () => page.evaluate(() => window.__quorvelDrawings?.items().map((i) => i.id).join() === 'drw_kept_1'));
      // A move of the kept line keeps the style key this page does not know.
      const [a, b] = await Promise.all(good.points.map((q) => toClient(page, q)));
      await drag(page, middle(a, b), [{ x: middle(a, b).x, y: middle(a, b).y + 30 }]);
      await until('the moved line stored', async () => (await storedOf(page, symbol)).find((d) => d.id === good.id).updated_at > good.updated_at);
      const kept = (await storedOf(page, symbol)).find((d) => d.id === good.id);
      assert.deepEqual(kept.style.futureKey, { curve: 0.5 });
      assert.notEqual(kept.points[0].price, good.points[0].price);
      await clearAll(page, symbol);
    });
  });

  it('opens the drawing toolbar as an overlay in the narrow layout and closes it once a tool is chosen', async () => {
    await session.withPage(async ({ page }) => {
      await page.setViewportSize({ width: 390, height: 820 });
      await page.getByTestId('mobile-tab-bar').waitFor();
      for (const theme of ['light', 'dark']) {
        await store(page, (t) => window.__quorvelStore.getState().setTheme(t), theme);
        await page.getByTestId('mobile-tab-bar').getByRole('button', { name: '画线' }).click();
        await page.getByTestId('drawing-toolbar').waitFor();
        await page.screenshot({ path: join(OUTPUT, `drawings-toolbar-narrow-${theme}.png`) });
        await page.getByTitle('测量标尺（计算涨跌幅、K线数与时长）').click();
        await page.getByTestId('drawing-toolbar').waitFor({ state: 'detached' });
        await page.getByTestId('drawing-hint').filter({ hasText: '测量标尺（已选 0/2 点）' }).waitFor();
        await page.screenshot({ path: join(OUTPUT, `drawings-hint-narrow-${theme}.png`) });
        await page.getByRole('button', { name: 'Esc 取消' }).click();
      }
      // A press beside the column closes it without choosing.
      await page.getByTestId('mobile-tab-bar').getByRole('button', { name: '画线' }).click();
      await page.getByTestId('drawing-toolbar-backdrop').click();
      await page.getByTestId('drawing-toolbar').waitFor({ state: 'detached' });
      assert.equal(await store(page, () => window.__quorvelStore.getState().activeTool), 'crosshair');
      await store(page, (t) => window.__quorvelStore.getState().setTheme(t), 'light');
    });
  });
});
