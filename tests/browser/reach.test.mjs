// Controls within reach and texts that mean what they say, on the real back end, at 1440,
// 800 and 390 px in both themes: menus open beside their buttons, every button of the
// drawing style bar, of the footer and of the replay bar lies inside the window and on top
// at its centre, the favourites bar stands beside the chart, the active split pane shows
// its ring; prices carry the instrument's decimals, parameters keep their order through a
// stored layout, demo quotes say so, and the replay date is the China date in any time
// zone. Screenshots go to tests/browser/output/reach-*.png for looking at.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { dailyBars, startFakeProviders, yahooFixture } from './fakeProviders.mjs';
import { startSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
mkdirSync(OUTPUT, { recursive: true });

const BARS = dailyBars(600, { base: 180, amp: 12 });
const MOUTAI = dailyBars(300, { base: 1250, amp: 30 });
const WIDE = { width: 1440, height: 900 };
const MID = { width: 800, height: 900 };
const NARROW = { width: 390, height: 844 };

const store = (page, fn, arg) => page.evaluate(fn, arg);
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// A session on a fake TickFlow (and Yahoo) at `viewport`; `body(session)` runs, then all stops.
async function withSession(viewport, body, contextOptions = {}) {
  const fake = await startFakeProviders({
    daily: { '300750.SZ': BARS },
    yahoo: { AAPL: yahooFixture('chart_AAPL_2020-01-02_daily') },
  });
  const session = await startSession(fake.env, viewport, contextOptions);
  try {
    await body(session, fake);
  } finally {
    await session.stop();
    await fake.close();
  }
}

// Waits for `n` bars of `code` on the chart.
async function barsOf(page, code, n) {
  await until(`${n} bars of ${code}`, () => page.evaluate(([c, n]) => {
    const s = window.__quorvelStore.getState();
    return s.activeSymbol.thscode === c && !s.loading && window.__quorvelChart?.series()[0]?.points === n;
  }, [code, n]));
  await settle(page);
}

const open = (page, thscode, name, extra = {}) =>
  store(page, ([thscode, name, extra]) => window.__quorvelStore.getState().setSymbol({
    thscode, ticker: thscode.split('.')[0], name, exchange: thscode.split('.')[1], asset_type: 'a-share', currency: 'CNY', ...extra,
  }), [thscode, name, extra]);

// Each element of `locator` lies inside the window and is the topmost thing at its centre.
async function reachable(page, locator, what) {
  const { width, height } = page.viewportSize();
  const found = await locator.evaluateAll((els, [width, height]) => els.map((el) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const top = document.elementFromPoint(x, y);
    return {
      name: el.getAttribute('title') || el.getAttribute('aria-label') || el.textContent.trim(),
      inside: r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= width + 0.5 && r.bottom <= height + 0.5,
      onTop: !!top && (top === el || el.contains(top)),
      covering: top && top !== el && !el.contains(top) ? `${top.tagName}.${top.className}` : null,
    };
  }), [width, height]);
  assert.ok(found.length > 0, `${what}: nothing found`);
  const bad = found.filter((f) => !f.inside || !f.onTop);
  assert.deepEqual(bad, [], `${what} at ${width}px: out of reach`);
  return found.length;
}

// The colour of the pixel at (x, y) of the page (a 1 × 1 screenshot, decoded).
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  let at = 8;
  const idat = [];
  let colorType = 0;
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const type = png.toString('ascii', at + 4, at + 8);
    if (type === 'IHDR') colorType = png[at + 8 + 9];
    if (type === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const row = inflateSync(Buffer.concat(idat)); // one row: filter byte, then the pixel
  assert.ok(colorType === 2 || colorType === 6, `colour type ${colorType}`);
  return [row[1], row[2], row[3]];
}

const near = (rgb, hex) => {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return rgb.every((v, i) => Math.abs(v - want[i]) <= 24);
};

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

async function setTheme(page, theme) {
  await store(page, (t) => window.__quorvelStore.getState().setTheme(t), theme);
  await settle(page);
}

// The group menu opens right under its button, inside the window and on top.
async function groupMenuBesideButton(page) {
  const button = page.getByTitle('切换或新建自选表');
  await button.click();
  const menu = page.getByTestId('group-menu');
  await menu.waitFor();
  const b = await button.boundingBox();
  const m = await menu.boundingBox();
  assert.ok(m.y >= b.y + b.height - 1 && m.y <= b.y + b.height + 8, `menu right under its button: ${JSON.stringify({ b, m })}`);
  assert.ok(m.x < b.x + b.width && m.x + m.width > b.x, `menu beside its button: ${JSON.stringify({ b, m })}`);
  await reachable(page, menu.locator('.group-row, input, button'), 'the group menu');
  return async () => {
    await page.keyboard.press('Escape');
    await page.mouse.click(2, page.viewportSize().height / 2);
    await menu.waitFor({ state: 'detached' });
  };
}

// Draws a trend line and selects it: the style bar's every button within reach.
async function styleBarReachable(page) {
  await store(page, (bars) => {
    const s = window.__quorvelStore.getState();
    const at = (i) => ({ time: bars[i].time, price: bars[i].close });
    s.addDrawing('trend_line', [at(bars.length - 60), at(bars.length - 20)], {});
  }, BARS.map(({ time, close }) => ({ time, close })));
  const bar = page.getByTestId('drawing-style-bar');
  await bar.waitFor();
  await settle(page);
  const n = await reachable(page, bar.locator('button, select, input'), 'the style bar');
  assert.ok(n >= 8 + 4 + 3 + 4, `${n} controls`);
  await reachable(page, page.getByTestId('favorite-tools-bar').locator('button'), 'the favourites bar beside the style bar');
  // Nor does it cover the legend.
  const b = await bar.boundingBox();
  const legend = await page.locator('[data-testid="chart-legend"] .legend-row').evaluateAll((els) => els.map((e) => {
    const r = e.getBoundingClientRect();
    return { text: e.textContent.slice(0, 20), x: r.x, y: r.y, width: r.width, height: r.height };
  }));
  assert.deepEqual(legend.filter((r) => overlaps(r, b)).map((r) => r.text), [], 'legend lines under the style bar');
}

// The favourites bar shows whole beside the chart, never over it: its box and the chart's
// (plot and price scale) do not meet, the chart is on top all along its right edge (where
// the latest bars and the drawings' price labels are), and no legend line is covered.
async function favouritesBesideTheChart(page) {
  const fav = page.getByTestId('favorite-tools-bar');
  await fav.waitFor();
  const f = await fav.boundingBox();
  const host = await page.getByTestId('chart').boundingBox();
  const chart = await page.getByTestId('chart-canvas').boundingBox();
  assert.ok(f.x >= host.x && f.x + f.width <= host.x + host.width + 0.5 && f.y >= host.y, `inside the chart's place: ${JSON.stringify({ f, host })}`);
  assert.ok(!overlaps(f, chart), `over the chart: ${JSON.stringify({ f, chart })}`);
  const edge = await page.evaluate(([x, top, bottom]) => {
    const hidden = [];
    for (let y = top; y < bottom; y += 6) {
      const el = document.elementFromPoint(x, y);
      if (!el?.closest('[data-testid="chart-canvas"]')) hidden.push(`${Math.round(y)}: ${el?.tagName}.${el?.className}`);
    }
    return hidden;
  }, [chart.x + chart.width - 1.5, f.y, f.y + f.height]);
  assert.deepEqual(edge, [], 'the chart\'s right edge covered');
  const cut = await fav.evaluate((el) => el.scrollWidth > el.clientWidth + 1);
  assert.equal(cut, false, 'the favourites bar is cut');
  // Every piece of every legend line (a line's own box may be narrower than what it shows).
  const rows = await page.locator('[data-testid="chart-legend"] .legend-row, .sub-legend .legend-row').evaluateAll((els) =>
    els.flatMap((row) => [row, ...row.querySelectorAll('*')]).map((e) => {
      const r = e.getBoundingClientRect();
      return { text: e.textContent.slice(0, 30), x: r.x, y: r.y, width: r.width, height: r.height };
    }).filter((r) => r.width > 0));
  assert.ok(rows.length >= 6, `legend pieces: ${rows.length}`);
  assert.deepEqual(rows.filter((r) => overlaps(r, f)).map((r) => r.text), [], 'legend lines under the favourites bar');
  await reachable(page, fav.locator('button'), 'the favourites bar');
}

describe('controls within reach', () => {
  for (const [name, viewport] of [['wide', WIDE], ['narrow', NARROW]]) {
    it(`menus, style bar and favourites bar, ${name}, both themes`, async () => {
      await withSession(viewport, async (session) => {
        for (const theme of ['light', 'dark']) {
          await session.withPage(async ({ page }) => {
            await setTheme(page, theme);
            await barsOf(page, '300750.SZ', BARS.length);
            await store(page, () => {
              const s = window.__quorvelStore.getState();
              for (const kind of ['MA', 'OBV', 'MACD']) s.addBuiltInIndicator(kind);
            });
            await until('the indicators', () => store(page, () => Object.keys(window.__quorvelStore.getState().computedIndicators).length === 3));
            await page.locator('.sub-legend [data-testid="legend-indicator"]').nth(1).waitFor();
            await settle(page);
            await favouritesBesideTheChart(page);
            await styleBarReachable(page);
            await page.screenshot({ path: join(OUTPUT, `reach-${name}-${theme}-chart.png`) });
            await store(page, () => window.__quorvelStore.getState().setSelectedDrawingId(null));

            if (name === 'narrow') await page.getByTestId('mobile-tab-bar').getByText('自选', { exact: true }).click();
            const close = await groupMenuBesideButton(page);
            await page.screenshot({ path: join(OUTPUT, `reach-${name}-${theme}-groups.png`) });
            await close();
          });
        }
      });
    });
  }

  for (const [name, viewport, pine] of [['1440 with the Pine editor', WIDE, true], ['800', MID, false]]) {
    it(`every footer button in reach at ${name}, both themes`, async () => {
      await withSession(viewport, async (session) => {
        for (const theme of ['light', 'dark']) {
          await session.withPage(async ({ page }) => {
            await setTheme(page, theme);
            await barsOf(page, '300750.SZ', BARS.length);
            if (pine) {
              await store(page, () => window.__quorvelStore.getState().setShowPineDrawer(true));
              await page.getByTestId('pine-drawer').waitFor();
            }
            await settle(page);
            await favouritesBesideTheChart(page);
            const footer = page.getByTestId('bottom-bar');
            await reachable(page, footer.locator('button:visible'), 'the footer');
            await footer.getByRole('button', { name: '策略测试器' }).waitFor();
            // The presets that do not fit are in the "more" menu, which opens within reach.
            const shown = await footer.locator('.footer-preset:visible').allTextContents();
            const more = footer.getByTitle('更多范围');
            assert.equal(await more.count(), 1, `presets shown: ${shown}`);
            await more.click();
            const menu = page.getByTestId('footer-more-menu');
            await reachable(page, menu.locator('button'), 'the more menu');
            const listed = await menu.locator('button').allTextContents();
            assert.deepEqual([...shown, ...listed], ['1天', '5天', '1个月', '3个月', '6个月', 'YTD', '1年', '5年', '全部']);
            await page.screenshot({ path: join(OUTPUT, `reach-footer-${viewport.width}-${theme}-menu.png`) });
            await menu.getByRole('button', { name: '全部', exact: true }).click();
            await menu.waitFor({ state: 'detached' });
            assert.equal(await store(page, () => window.__quorvelStore.getState().rangeRequest?.preset), 'ALL');
            await page.screenshot({ path: join(OUTPUT, `reach-footer-${viewport.width}-${theme}.png`) });
          });
        }
      });
    });
  }

  it('the active split pane shows its ring above the chart, both themes', async () => {
    await withSession(WIDE, async (session) => {
      for (const theme of ['light', 'dark']) {
        await session.withPage(async ({ page }) => {
          await setTheme(page, theme);
          await barsOf(page, '300750.SZ', BARS.length);
          await store(page, () => window.__quorvelStore.getState().setSplitLayout('2h'));
          await page.getByTestId('mini-chart').waitFor();
          await barsOf(page, '300750.SZ', BARS.length);
          await store(page, () => {
            const s = window.__quorvelStore.getState();
            for (const kind of ['MA', 'BOLL', 'MACD']) s.addBuiltInIndicator(kind);
          });
          await page.locator('.sub-legend [data-testid="legend-indicator"]').first().waitFor();
          await settle(page);
          const cell = await page.locator('.pane-cell.pane-active').boundingBox();
          const other = await page.locator('.pane-cell:not(.pane-active)').boundingBox();
          const midY = cell.y + cell.height / 2;
          // On the chart's canvas, just inside the cell's left and top edges.
          assert.ok(near(await pixel(page, Math.round(cell.x + 0.5), Math.round(midY)), '#2962ff'), 'the ring on the left edge');
          assert.ok(near(await pixel(page, Math.round(cell.x + cell.width / 2), Math.round(cell.y + 0.5)), '#2962ff'), 'the ring on the top edge');
          assert.ok(!near(await pixel(page, Math.round(other.x + 0.5), Math.round(midY)), '#2962ff'), 'no ring on the other pane');
          await favouritesBesideTheChart(page);
          await page.screenshot({ path: join(OUTPUT, `reach-split-${theme}.png`) });
        });
      }
    });
  });
});

// Nothing in `locator` is cut: each shows its whole text inside its own box.
async function whole(locator, what) {
  const cut = await locator.evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
  assert.deepEqual(cut, [], `${what} cut`);
}

describe('dialogs within reach', () => {
  for (const [name, viewport] of [['wide', WIDE], ['narrow', NARROW]]) {
    it(`the picker's sections, the health rows and the tester's empty text, ${name}, both themes`, async () => {
      await withSession(viewport, async (session) => {
        for (const theme of ['light', 'dark']) {
          await session.withPage(async ({ page }) => {
            await setTheme(page, theme);
            await barsOf(page, '300750.SZ', BARS.length);
            await store(page, () => window.__quorvelStore.getState().setShowIndicatorsModal(true));
            const picker = page.getByTestId('indicators-modal');
            await picker.waitFor();
            await settle(page);
            const nav = picker.locator('.ind-nav button');
            await reachable(page, nav, 'the picker sections');
            await whole(nav, 'picker sections');
            await picker.getByRole('button', { name: '打开 Pine 编辑器' }).waitFor();
            await page.screenshot({ path: join(OUTPUT, `reach-picker-${name}-${theme}.png`) });
            await page.keyboard.press('Escape');
            await picker.waitFor({ state: 'detached' });

            // Scoped health rows ("TickFlow 历史 (SEARCH)") from a search and a US chart.
            await store(page, () => window.__quorvelBridge.invoke('search_tickers', { query: 'AAPL' }));
            await open(page, 'AAPL.US', 'Apple Inc.', { exchange: 'NASDAQ', asset_type: 'us-stock', currency: 'USD' });
            await until('the US bars', () => store(page, () => window.__quorvelStore.getState().candlesContextKey?.startsWith('AAPL.US|') && !window.__quorvelStore.getState().loading));
            await store(page, () => window.__quorvelStore.getState().setShowSettingsModal(true));
            const health = page.getByTestId('provider-health');
            await health.locator('.health-row').nth(8).waitFor();
            const labels = await health.locator('.health-label').allTextContents();
            assert.ok(labels.some((l) => / \([A-Z]+\)$/.test(l)), `a scoped row: ${labels}`);
            await health.scrollIntoViewIfNeeded();
            await whole(health.locator('.health-label, .health-right'), 'health rows');
            const inside = await health.locator('.health-row').evaluateAll((rows) => rows.every((r) => {
              const box = r.getBoundingClientRect();
              return [...r.children].every((c) => {
                const b = c.getBoundingClientRect();
                return b.left >= box.left - 0.5 && b.right <= box.right + 0.5;
              });
            }));
            assert.ok(inside, 'every health row holds its label and figure');
            await page.screenshot({ path: join(OUTPUT, `reach-settings-${name}-${theme}.png`) });
            await page.keyboard.press('Escape');

            if (name === 'wide') {
              await store(page, () => window.__quorvelStore.getState().setShowStrategyTester(true));
              const empty = page.getByTestId('strategy-tester').locator('.tester-empty');
              await empty.waitFor();
              assert.equal(await empty.textContent(), '当前图表未挂载 Pine 策略（strategy(...)），请在 Pine 编辑器中运行策略脚本');
              await page.screenshot({ path: join(OUTPUT, `reach-tester-empty-${theme}.png`) });
            }
          });
        }
      });
    });
  }
});

describe('texts that mean what they say', () => {
  it('a US stock from a Yahoo body shows two decimals', async () => {
    await withSession(WIDE, async (session) => {
      await session.withPage(async ({ page }) => {
        await barsOf(page, '300750.SZ', BARS.length);
        await open(page, 'AAPL.US', 'Apple Inc.', { exchange: 'NASDAQ', asset_type: 'us-stock', currency: 'USD' });
        await until('the Yahoo bars', () => store(page, () => {
          const s = window.__quorvelStore.getState();
          return s.candlesContextKey?.startsWith('AAPL.US|') && s.candles.length > 0 && !s.loading;
        }));
        await settle(page);
        assert.equal(await store(page, () => window.__quorvelStore.getState().dataSource), 'yahoo');
        const ohlc = await page.getByTestId('legend-ohlc').textContent();
        const values = [...ohlc.matchAll(/[开高低收]=\s*(-?\d+(?:\.\d+)?)/g)].map((m) => m[1]);
        assert.equal(values.length, 4, ohlc);
        for (const v of values) assert.match(v, /^\d+\.\d\d$/, `two decimals: ${ohlc}`);
        assert.equal(await store(page, () => window.__quorvelChart.precision()), 2);
        await page.screenshot({ path: join(OUTPUT, 'reach-yahoo-light.png') });
      });
    });
  });

  it('a stored layout keeps "12 26 9" over a reload', async () => {
    await withSession(WIDE, async (session) => {
      const paramTexts = (page) => page.locator('[data-testid="legend-indicator"] .legend-params').allTextContents();
      await session.withPage(async ({ page }) => {
        await barsOf(page, '300750.SZ', BARS.length);
        await store(page, async () => {
          const s = window.__quorvelStore.getState();
          s.addBuiltInIndicator('MACD');
          s.addBuiltInIndicator('BOLL');
          s.saveCurrentLayout('两指标');
        });
        await until('the stored layout', () => store(page, async () => (await window.__quorvelBridge.invoke('get_layouts', {})).length === 1));
        assert.deepEqual((await paramTexts(page)).sort(), ['12 26 9', '20 2']);
      });
      await session.withPage(async ({ page }) => {
        await barsOf(page, '300750.SZ', BARS.length);
        await page.getByTitle('管理已保存的多个布局').click();
        await page.getByTestId('layout-menu').locator('.layout-row', { hasText: '两指标' }).click();
        await until('the two indicators', () => store(page, () => window.__quorvelStore.getState().indicators.length === 2));
        await page.locator('[data-testid="legend-indicator"]').nth(1).waitFor();
        assert.deepEqual((await paramTexts(page)).sort(), ['12 26 9', '20 2']);
        await store(page, () => {
          const s = window.__quorvelStore.getState();
          s.setEditingIndicatorId(s.indicators[0].id);
        });
        const dialog = page.getByTestId('indicator-settings');
        await dialog.waitFor();
        const rows = await dialog.locator('[data-param]').evaluateAll((els) => els.map((e) => e.dataset.param));
        assert.deepEqual(rows, ['fast', 'slow', 'signal']);
      });
    });
  });

  for (const [name, viewport] of [['1440', WIDE], ['390', NARROW]]) {
    it(`every replay control in reach at ${name}, both themes`, async () => {
      await withSession(viewport, async (session) => {
        await session.withPage(async ({ page }) => {
          await barsOf(page, '300750.SZ', BARS.length);
          await store(page, (i) => window.__quorvelStore.getState().enterReplayAtIndex(i), BARS.length - 100);
          const bar = page.getByTestId('replay-bar');
          await bar.waitFor();
          for (const theme of ['light', 'dark']) {
            await setTheme(page, theme);
            await settle(page);
            assert.equal(await reachable(page, bar.locator('button, input'), 'the replay bar'), 8);
            await reachable(page, page.getByTestId('replay-progress'), 'the replay progress');
            await page.screenshot({ path: join(OUTPUT, `reach-replay-${viewport.width}-${theme}.png`) });
          }
        });
      });
    });
  }

  it('the replay date is the China date under a New York time zone', async () => {
    await withSession(WIDE, async (session) => {
      await session.withPage(async ({ page }) => {
        assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), 'America/New_York');
        await barsOf(page, '300750.SZ', BARS.length);
        const i = BARS.length - 20;
        await store(page, (i) => window.__quorvelStore.getState().enterReplayAtIndex(i), i);
        const d = new Date(BARS[i].date_ms + 8 * 3_600_000);
        const china = `${d.getUTCFullYear()}/${d.getUTCMonth() + 1}/${d.getUTCDate()}`;
        const text = await page.getByTestId('replay-progress').textContent();
        assert.equal(text.split(' · ')[1], china, text);
        await page.screenshot({ path: join(OUTPUT, 'reach-replay-newyork.png') });
      });
    }, { timezoneId: 'America/New_York' });
  });

  for (const [name, viewport] of [['wide', WIDE], ['narrow', NARROW]]) {
    it(`a demo quote is marked, and no alert distance is measured against it beside real bars, ${name}`, async () => {
      await withSession(viewport, async (session, fake) => {
        for (const theme of ['light', 'dark']) {
          await session.withPage(async ({ page }) => {
            await setTheme(page, theme);
            await barsOf(page, '300750.SZ', BARS.length);
            // Stored bars of 600519, then no source for its quote: the back end makes one up.
            fake.daily.set('600519.SH', MOUTAI);
            await open(page, '600519.SH', '贵州茅台');
            await barsOf(page, '600519.SH', MOUTAI.length);
            fake.daily.delete('600519.SH');
            await until('a demo quote of 600519', () => store(page, async () => {
              const quotes = await window.__quorvelBridge.invoke('poll_snapshots_now', { extraCodes: null });
              return quotes.some((q) => q.thscode === '600519.SH' && q.demo === true)
                && window.__quorvelStore.getState().snapshots['600519.SH']?.demo === true;
            }));
            const { demoPrice, last } = await store(page, () => {
              const s = window.__quorvelStore.getState();
              return { demoPrice: s.snapshots['600519.SH'].last_price, last: s.candles.at(-1).close };
            });
            assert.notEqual(demoPrice, last);
            const threshold = Math.round(last * 1.05 * 100) / 100;
            await store(page, (t) => window.__quorvelStore.getState().createAlert({ symbol: '600519.SH', name: '贵州茅台', condition: 'price_above', threshold: t, note: '' }), threshold);
            await until('the alert line', () => store(page, () => window.__quorvelChart.priceLines().drawn?.length > 0 || window.__quorvelChart.priceLines().above?.length > 0));
            const lines = await store(page, () => JSON.parse(JSON.stringify(window.__quorvelChart.priceLines())));
            const text = JSON.stringify(lines);
            const pct = ((threshold - last) / last * 100).toFixed(1);
            assert.ok(text.includes(`+${pct}%`), `distance from the chart's close ${pct}%: ${text}`);

            if (name === 'narrow') await page.getByTestId('mobile-tab-bar').getByText('自选', { exact: true }).click();
            const row = page.locator('.wl-row[data-code="600519.SH"]');
            await row.locator('.demo-tag').waitFor();
            await page.screenshot({ path: join(OUTPUT, `reach-demo-${name}-${theme}-watchlist.png`) });
            if (name === 'narrow') await page.getByTestId('mobile-tab-bar').getByText('警报', { exact: true }).click();
            else await page.getByTestId('right-rail').getByTitle('价格警报', { exact: true }).click();
            const form = page.locator('.alert-form');
            await form.waitFor();
            assert.equal(await form.getByLabel('警报阈值').getAttribute('placeholder'), last.toFixed(2));
            const [note, field] = await Promise.all([form.getByLabel('警报备注').boundingBox(), form.getByLabel('警报阈值').boundingBox()]);
            assert.equal(Math.round(note.height), Math.round(field.height), 'the note as high as the threshold');
            await page.screenshot({ path: join(OUTPUT, `reach-demo-${name}-${theme}-alerts.png`) });
          });
        }
      });
    });
  }
});

describe('views', () => {
  it('a long daily series after three yearly bars opens on its default view', async () => {
    await withSession(WIDE, async (session) => {
      await session.withPage(async ({ page }) => {
        await barsOf(page, '300750.SZ', BARS.length);
        await store(page, () => window.__quorvelStore.getState().setTimeframe('12M'));
        await until('the yearly bars', () => store(page, () => {
          const s = window.__quorvelStore.getState();
          return s.candlesContextKey === '300750.SZ|12M|forward' && !s.loading && window.__quorvelChart.series()[0]?.points === s.candles.length && s.candles.length <= 4;
        }));
        await settle(page);
        await store(page, () => window.__quorvelStore.getState().setTimeframe('1d'));
        await barsOf(page, '300750.SZ', BARS.length);
        const r = await store(page, () => window.__quorvelChart.logicalRange());
        const n = BARS.length;
        assert.ok(Math.abs(r.from - (n - 140)) < 1 && Math.abs(r.to - (n + 6)) < 1, `the last 140 bars: ${JSON.stringify(r)}`);
        await page.screenshot({ path: join(OUTPUT, 'reach-after-yearly.png') });
      });
    });
  });
});
