// The whole app on the real back end, for looking at (tests/browser/output/app-*.png): the
// chart with bars from a fake TickFlow, indicators the back end computed, drawings, a Pine
// strategy with the tester and the Pine editor, in both themes, wide and narrow. The checks
// make sure each part is there and inside the window.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { TWO_AVERAGES } from '../../frontend/tests/browser/pineScripts.mjs';
import { dailyBars, startFakeProviders } from './fakeProviders.mjs';
import { mountPine, startSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
mkdirSync(OUTPUT, { recursive: true });

const BARS = dailyBars(600, { base: 180, amp: 12 });

// Bars (the fake's answer, or the series cache after the first load), three indicators, two drawings, the strategy and the editor on a fresh load.
async function dressed(page) {
  await until('the bars', () => page.evaluate((n) => {
    const s = window.__quorvelStore.getState();
    return ['tickflow', 'cache'].includes(s.dataSource) && !s.loading && window.__quorvelChart?.series()[0]?.points === n;
  }, BARS.length));
  await page.evaluate((bars) => {
    const s = window.__quorvelStore.getState();
    for (const kind of ['MA', 'MACD', 'RSI']) s.addBuiltInIndicator(kind);
    const at = (i) => ({ time: bars[i].time, price: bars[i].close });
    s.addDrawing('trend_line', [at(bars.length - 90), at(bars.length - 20)], { color: '#f59e0b' });
    s.addDrawing('fib_retracement', [at(bars.length - 60), at(bars.length - 35)]);
    s.setSelectedDrawingId(null);
  }, BARS.map(({ time, close }) => ({ time, close })));
  await until('the indicators', () => page.evaluate(() => Object.keys(window.__quorvelStore.getState().computedIndicators).length === 3));
  await mountPine(page, TWO_AVERAGES);
  await page.getByTestId('strategy-tester').getByTestId('tester-curve').waitFor();
  await page.evaluate((code) => window.__quorvelStore.getState().openPineSourceInEditor({ name: 'MA2', code }), TWO_AVERAGES);
  await page.getByTestId('pine-drawer').waitFor();
  await until('the drawings', () => page.evaluate(() => window.__quorvelDrawings?.items().length === window.__quorvelStore.getState().drawings.length));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Every part named is shown and lies inside the window.
async function onScreen(page, ids) {
  const { width, height } = page.viewportSize();
  for (const id of ids) {
    const b = await page.getByTestId(id).first().boundingBox();
    assert.ok(b && b.width > 0 && b.height > 0, `${id} shown`);
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5, `${id} inside the window: ${JSON.stringify(b)}`);
  }
}

// The bottom bar's tester button and clock show whole inside the bar, however short it is.
async function footerWhole(page) {
  const bar = page.getByTestId('bottom-bar');
  const box = await bar.boundingBox();
  for (const sel of ['.footer-tester', '.footer-clock']) {
    const b = await bar.locator(sel).boundingBox();
    assert.ok(b && b.x >= box.x && b.x + b.width <= box.x + box.width + 0.5, `${sel} inside the bottom bar: ${JSON.stringify({ b, box })}`);
  }
}

// The tester's headline figures show in full (none cut to an ellipsis).
async function figuresWhole(page) {
  const cut = await page.getByTestId('tester-figures').locator('.tester-figure-value').evaluateAll((els) =>
    els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent));
  assert.deepEqual(cut, [], 'cut figures');
}

describe('the whole app on the real back end', () => {
  for (const [layout, viewport] of [['wide', { width: 1440, height: 900 }], ['narrow', { width: 390, height: 844 }]]) {
    it(`looks right in both themes, ${layout}`, async () => {
      const fake = await startFakeProviders({ daily: { '300750.SZ': BARS } });
      const session = await startSession(fake.env, viewport);
      try {
        for (const theme of ['light', 'dark']) {
          await session.withPage(async ({ page }) => {
            await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
            await dressed(page);
            await page.screenshot({ path: join(OUTPUT, `app-${layout}-${theme}.png`) });
            await onScreen(page, ['top-toolbar', 'chart-pane', 'pine-drawer']);
            if (layout === 'narrow') {
              // The editor covers the chart there; closed, the chart and the tester show.
              await page.evaluate(() => window.__quorvelStore.getState().setShowPineDrawer(false));
              await page.getByTestId('pine-drawer').waitFor({ state: 'detached' });
              await onScreen(page, ['chart-pane', 'strategy-tester', 'mobile-tab-bar']);
              await figuresWhole(page);
              await page.screenshot({ path: join(OUTPUT, `app-${layout}-${theme}-chart.png`) });
            } else {
              await onScreen(page, ['strategy-tester', 'right-panel', 'bottom-bar']);
              await figuresWhole(page);
              await footerWhole(page);
            }
          });
        }
      } finally {
        await session.stop();
        await fake.close();
      }
    });
  }
});
