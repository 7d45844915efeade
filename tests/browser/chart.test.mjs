// The chart on the real back end in browser mode: the bars come from the page's own
// get_candles, the indicators and Heikin-Ashi bars from the back end. Offline the back end
// answers its demo series; a fake TickFlow and Sina minute service (fakeProviders.mjs)
// gives series of chosen lengths, older history and minute bars through the same path.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { chinaTime, dailyBars, fakeProviderSession, fiveMinuteBars } from './fakeProviders.mjs';
import { answerTo, suiteSession, until } from './quorvel.mjs';

const offline = suiteSession();
const ALL_800 = dailyBars(800, { base: 48 });
const PRICED = dailyBars(200, { base: 11, amp: 1 });
PRICED[199] = { ...PRICED[199], close: 12, high: 12.1 };
const provided = fakeProviderSession({
  daily: { '300750.SZ': dailyBars(500), '600519.SH': dailyBars(100, { base: 1500, amp: 40 }), '601318.SH': ALL_800, '002594.SZ': PRICED },
  minute: { '300750.SZ': fiveMinuteBars([[2024, 3, 7], [2024, 3, 8]]) },
  perRequest: 500,
});

const chart = (page, fn, arg) => page.evaluate(fn, arg);
const range = (page) => chart(page, () => window.__quorvelChart.logicalRange());
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__quorvelBridge.invoke(c, a), [cmd, args]);
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Waits until the chart shows `count` bars of `context` (and two more frames).
async function shown(page, context, count) {
  await page.locator(`[data-testid="chart"][data-context="${context}"][data-bars="${count}"]`).waitFor();
  await until('the drawn bars', () => chart(page, (n) => window.__quorvelChart?.series()[0]?.points === n, count));
  await settle(page);
}

// A fresh load of the page on `session`, once its own first candle answer is drawn.
function withChart(session, body) {
  return session.withPage(async ({ page, frames }) => {
    const answer = await until('the first candle answer', () => answerTo(frames, 'get_candles'));
    assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 300));
    const { thscode, timeframe, adjust } = answer.value;
    await shown(page, `${thscode}|${timeframe}|${adjust}`, answer.value.candles.length);
    await body(page, answer.value, frames);
  });
}

describe('the chart on the real back end, offline', () => {
  it('draws the demo series with indicators the back end computed, in sub-panes where they belong', async () => {
    await withChart(offline, async (page, answer) => {
      assert.equal(answer.source, 'demo');
      const candles = answer.candles;
      await page.evaluate(() => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('MA');
        s.addBuiltInIndicator('MACD');
        s.addBuiltInIndicator('RSI');
      });
      await until('the chart', () => chart(page, () => window.__quorvelChart.series().filter((s) => s.role === 'indicator').length >= 5));
      const series = await chart(page, () => window.__quorvelChart.series());
      const main = series[0];
      assert.equal(main.points, candles.length);
      assert.deepEqual([main.firstTime, main.lastTime], [candles[0].time, candles.at(-1).time]);
      const panes = await chart(page, () => window.__quorvelChart.paneLayout().map((p) => p.key));
      assert.equal(panes.length, 3);
      assert.match(panes[1], /^ind:ind_MACD_/);
      assert.match(panes[2], /^ind:ind_RSI_/);
      const indicators = series.filter((s) => s.role === 'indicator');
      assert.ok(indicators.filter((s) => s.pane === 0).length >= 4, 'the four averages on the price pane');
      for (const s of indicators) assert.equal(s.lastTime, candles.at(-1).time);
      // The legend's sub-pane rows sit at the top of their panes, the badge says demo.
      await page.locator('.sub-legend [data-testid="legend-indicator"]').nth(1).waitFor();
      await page.getByTestId('source-badge').filter({ hasText: '演示行情 · 网络异常' }).waitFor();
      assert.equal(await page.getByTestId('chart-error').count(), 0);
    });
  });

  it('draws Heikin-Ashi bars from the back end when they match the bars', async () => {
    await withChart(offline, async (page, answer) => {
      await page.evaluate(() => window.__quorvelStore.getState().setChartStyle('heikin_ashi'));
      await until('the Heikin-Ashi bars', () => chart(page, () => window.__quorvelStore.getState().transformedCandles?.length > 0));
      const ha = await page.evaluate(() => window.__quorvelStore.getState().transformedCandles);
      assert.equal(ha.length, answer.candles.length);
      await until('the drawn Heikin-Ashi bars', () => chart(page, (close) => window.__quorvelChart.series()[0].lastValue === close, ha.at(-1).close));
      assert.notEqual(ha.at(-1).close, answer.candles.at(-1).close);
    });
  });

  it('toggles percent with Alt+P and shows its toast', async () => {
    await withChart(offline, async (page) => {
      await page.getByTestId('chart-canvas').click({ position: { x: 400, y: 300 } });
      await page.keyboard.press('Alt+KeyP');
      await page.locator('.action-toast', { hasText: '已切换为百分比坐标' }).waitFor();
      assert.equal(await page.evaluate(() => window.__quorvelStore.getState().priceScaleMode), 'percent');
      assert.equal(await chart(page, () => window.__quorvelChart.scaleMode()), 2);
      await page.keyboard.press('Alt+KeyP');
      await page.locator('.action-toast', { hasText: '已切换为常规坐标' }).waitFor();
      assert.equal(await chart(page, () => window.__quorvelChart.scaleMode()), 0);
    });
  });

  it('saves the screenshot as {ticker}_{timeframe}_{ms}.png', async () => {
    await withChart(offline, async (page) => {
      const before = Date.now();
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByTitle('保存当前图表截图 (PNG)').click()]);
      const m = /^300750_1d_(\d{13})\.png$/.exec(download.suggestedFilename());
      assert.ok(m, download.suggestedFilename());
      assert.ok(Number(m[1]) >= before && Number(m[1]) <= Date.now());
      const png = readFileSync(await download.path());
      assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    });
  });

  it('keeps a dragged sub-pane share after a reload, through a saved layout', async () => {
    let share;
    let key;
    await withChart(offline, async (page, answer) => {
      await page.evaluate(() => localStorage.removeItem('tamsek_subpane_fractions'));
      await page.evaluate(() => window.__quorvelStore.getState().addBuiltInIndicator('MACD'));
      await until('the MACD pane', () => chart(page, () => window.__quorvelChart.paneLayout().length === 2));
      await until('its lines', () => chart(page, (t) => window.__quorvelChart.series().some((s) => s.pane === 1 && s.lastTime === t), answer.candles.at(-1).time));
      await settle(page);
      const [main, sub] = await chart(page, () => window.__quorvelChart.paneLayout());
      key = sub.key;
      assert.match(key, /^ind:ind_MACD_/);
      assert.ok(near(sub.stretch / (main.stretch + sub.stretch), 0.18, 1e-6));
      const box = await page.getByTestId('chart-canvas').boundingBox();
      const y = box.y + main.height + 0.5;
      await page.mouse.move(box.x + 300, y);
      await page.mouse.down();
      await page.mouse.move(box.x + 300, y - 60, { steps: 6 });
      await page.mouse.move(box.x + 300, y - 120, { steps: 6 });
      await page.mouse.up();
      const dragged = await chart(page, () => window.__quorvelChart.paneLayout());
      share = dragged[1].height / (dragged[0].height + dragged[1].height);
      assert.ok(share > 0.25, `share after the drag: ${share}`);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tamsek_subpane_fractions')));
      assert.ok(near(stored[key], share, 0.01), JSON.stringify({ stored, share }));
      await page.getByTestId('layout-save').click();
      const menu = page.getByTestId('layout-menu');
      await menu.getByLabel('新布局名称').fill('MACD 高');
      await menu.getByRole('button', { name: '保存', exact: true }).click();
      await until('the stored layout', async () => (await invoke(page, 'get_layouts')).some((l) => l.name === 'MACD 高'));
    });
    await withChart(offline, async (page) => {
      assert.equal((await chart(page, () => window.__quorvelChart.paneLayout())).length, 1);
      await page.getByTitle('管理已保存的多个布局').click();
      await page.getByTestId('layout-menu').locator('.layout-row', { hasText: 'MACD 高' }).click();
      await until('the MACD pane again', () => chart(page, () => window.__quorvelChart.paneLayout().length === 2));
      await settle(page);
      const again = await chart(page, () => window.__quorvelChart.paneLayout());
      assert.equal(again[1].key, key);
      const reloaded = again[1].height / (again[0].height + again[1].height);
      assert.ok(near(reloaded, share, 0.01), `${reloaded} vs ${share}`);
      const [layout] = (await invoke(page, 'get_layouts')).filter((l) => l.name === 'MACD 高');
      await invoke(page, 'delete_layout', { id: layout.id });
      await page.evaluate(() => localStorage.removeItem('tamsek_subpane_fractions'));
    });
  });
});

describe('the chart on the real back end, with series from the providers', () => {
  it('shows the last 140 bars of 500 and fits 100', async () => {
    const watchlist = [];
    await withChart(provided, async (page, answer) => {
      assert.deepEqual([answer.thscode, answer.source, answer.candles.length], ['300750.SZ', 'tickflow', 500]);
      assert.deepEqual(await range(page), { from: 360, to: 506 });
      // The first instrument of the watchlist opens when the default one is not in it.
      watchlist.push(...(await invoke(page, 'get_watchlist')));
      const first = watchlist.find((w) => w.thscode === '600519.SH');
      await invoke(page, 'save_watchlist', { items: [first, ...watchlist.filter((w) => w !== first && w.thscode !== '300750.SZ')] });
    });
    try {
      await withChart(provided, async (page, answer) => {
        assert.deepEqual([answer.thscode, answer.candles.length], ['600519.SH', 100]);
        const r = await range(page);
        assert.ok(r.from <= 0 && r.to >= 99, JSON.stringify(r));
      });
    } finally {
      await provided.withPage(({ page }) => invoke(page, 'save_watchlist', { items: watchlist }));
    }
  });

  it('keeps its series and its view across switches between instruments of other prices', async () => {
    await withChart(provided, async (page, answer) => {
      assert.deepEqual([answer.thscode, answer.candles.length], ['300750.SZ', 500]);
      await page.evaluate(() => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('MA');
        s.addBuiltInIndicator('MACD');
      });
      await until('the indicators', () => chart(page, () => window.__quorvelChart.series().filter((s) => s.role === 'indicator').length >= 7));
      const ticker = (thscode, name, exchange) => ({ thscode, ticker: thscode.slice(0, 6), name, exchange, asset_type: 'a-share', currency: 'CNY' });
      // Following the last bar 146 bars wide with 7 empty slots, while the price axis
      // changes width with the prices (about 48 against about 100).
      for (const t of [ticker('601318.SH', '中国平安', 'SSE'), ticker('300750.SZ', '宁德时代', 'SZSE')]) {
        const before = await chart(page, () => window.__quorvelChart.refills());
        await page.evaluate((x) => window.__quorvelStore.getState().setSymbol(x), t);
        await shown(page, `${t.thscode}|1d|forward`, 500);
        await until('the indicators', () => page.evaluate(() => window.__quorvelStore.getState().computedIndicatorsContext === window.__quorvelStore.getState().candlesContextKey));
        await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 300)));
        assert.deepEqual(await range(page), { from: 360, to: 506 }, t.thscode);
        assert.equal((await chart(page, () => window.__quorvelChart.refills())) - before, 1, t.thscode);
        const series = await chart(page, () => window.__quorvelChart.series());
        assert.ok(series.every((s) => s.lastTime === series[0].lastTime), t.thscode);
        assert.equal(series[0].points, 500);
      }
    });
  });

  it('asks for older history at the left edge and keeps the same bars on screen when 300 arrive', async () => {
    const { fake } = provided;
    let release;
    const held = new Promise((r) => (release = r));
    fake.gate = (q) => (q.symbol === '601318.SH' && q.end_time !== undefined ? held : null);
    try {
      await withChart(provided, async (page, _answer, frames) => {
        await page.locator('.wl-row[data-code="601318.SH"]').click();
        await shown(page, '601318.SH|1d|forward', 500);
        const box = await page.getByTestId('chart-canvas').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        const asked = () => frames.sent.find((f) => f.cmd === 'load_more_candles');
        for (let i = 0; i < 40 && !asked(); i++) {
          await page.mouse.wheel(-400, 0);
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        }
        const call = await until('the history request', asked);
        assert.deepEqual(call.args, { thscode: '601318.SH', timeframe: '1d', adjust: 'forward', beforeMs: ALL_800[300].date_ms });
        await page.getByTestId('chart-loading').filter({ hasText: '正在加载更早历史 K 线...' }).waitFor();
        await until('the provider asked', () => fake.klineCalls('601318.SH').some((q) => q.end_time !== undefined));
        assert.equal(fake.klineCalls('601318.SH').find((q) => q.end_time !== undefined).end_time, String(ALL_800[300].date_ms - 1));
        const before = await range(page);
        assert.ok(before.from < 20, JSON.stringify(before));
        release();
        const answer = await until('the older bars', () => answerTo(frames, 'load_more_candles'));
        assert.deepEqual([answer.value.added_count, answer.value.has_more, answer.value.candles.length], [300, true, 800]);
        await shown(page, '601318.SH|1d|forward', 800);
        const after = await range(page);
        assert.ok(near(after.from, before.from + 300) && near(after.to, before.to + 300), `${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
        assert.equal(await chart(page, () => window.__quorvelChart.series()[0].firstTime), ALL_800[0].time);
      });
    } finally {
      fake.gate = null;
      release();
    }
  });

  it('labels intraday axis ticks and the crosshair in China time, and daily bars with their own date', async () => {
    await withChart(provided, async (page, answer, frames) => {
      const daily = await chart(page, () => window.__quorvelChart.timeLabels(0));
      const d = new Date((answer.candles[0].time + 8 * 3600) * 1000);
      const date = `${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, '0')}-${String(d.getUTCDate()).padStart(2, '0')}`;
      assert.ok(daily.crosshair.endsWith(date), `${daily.crosshair} for ${date}`);
      await page.getByTestId('timeframe-picker').locator('.tf-button[data-timeframe="5m"]').click();
      await shown(page, '300750.SZ|5m|forward', 96);
      assert.equal(await page.evaluate(() => window.__quorvelStore.getState().dataSource), 'sina');
      assert.deepEqual(await chart(page, () => window.__quorvelChart.timeLabels(0)), { tick: '09:35', crosshair: '周四 2024-03-07 09:35' });
      assert.deepEqual(await chart(page, () => window.__quorvelChart.timeLabels(24)), { tick: '13:05', crosshair: '周四 2024-03-07 13:05' });
      assert.equal(await chart(page, () => window.__quorvelChart.series()[0].firstTime), chinaTime(2024, 3, 7, 9, 35));
      // At the left edge it asks for older bars; the daily chain has none of five minutes,
      // so the minute bars stay as they are.
      const box = await page.getByTestId('chart-canvas').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const older = () => {
        const call = frames.sent.find((f) => f.cmd === 'load_more_candles' && f.args.timeframe === '5m');
        return call && frames.received.find((f) => f.id === call.id);
      };
      for (let i = 0; i < 20 && !older(); i++) await page.mouse.wheel(-400, 0);
      const more = await until('the older-history answer', older);
      assert.deepEqual([more.value.added_count, more.value.has_more], [0, false]);
      await settle(page);
      assert.equal(await chart(page, () => window.__quorvelChart.series()[0].points), 96);
      assert.equal(await page.evaluate(() => window.__quorvelStore.getState().hasMoreHistory), false);
      await page.getByTestId('timeframe-picker').locator('.tf-button[data-timeframe="1d"]').click();
      await shown(page, '300750.SZ|1d|forward', 500);
    });
  });

  it('shows stored alerts off the top as four pills and the stored position with its profit at the last quote', async () => {
    const alert = (i, threshold, condition = 'price_above') => ({
      id: `alt_${i}_pill`, symbol: '002594.SZ', name: '比亚迪', condition, threshold, note: '', enabled: true, triggered_at: null, created_at: 1_700_000_000_000 + i,
    });
    const alerts = [...[30, 25, 40, 28, 35, 50].map((p, i) => alert(i, p)), alert(9, 11.5, 'price_below'), alert(10, 99, 'pct_above')];
    await provided.withPage(async ({ page }) => {
      for (const a of alerts) await invoke(page, 'upsert_alert', { alert: a });
      await invoke(page, 'upsert_position', { position: { symbol: '002594.SZ', cost_price: 10, quantity: 200, note: '', updated_at: 0 } });
    });
    try {
      await withChart(provided, async (page) => {
        await page.locator('.wl-row[data-code="002594.SZ"]').click();
        await shown(page, '002594.SZ|1d|forward', 200);
        await until('the last quote', () => page.evaluate(() => window.__quorvelStore.getState().snapshots['002594.SZ']?.last_price === 12));
        await until('four pills', () => chart(page, () => window.__quorvelChart.priceLines().above.length === 4));
        const layout = await chart(page, () => window.__quorvelChart.priceLines());
        assert.deepEqual(layout.above.map((l) => l.price), [25, 28, 30, 35]);
        assert.deepEqual(layout.drawn.map((l) => [l.kind, l.label, l.subLabel]), [
          ['position', '持仓成本 10.00', '+20.00% (+400)'],
          ['alert_below', '🔔 ↓ 11.50', '-4.2%'],
        ]);
        assert.equal(layout.below.length, 0);
      });
    } finally {
      await provided.withPage(async ({ page }) => {
        for (const a of alerts) await invoke(page, 'delete_alert', { id: a.id });
        await invoke(page, 'delete_position', { symbol: '002594.SZ' });
      });
    }
  });
});
