// The toolbar and the indicator dialogs on the real back end in browser mode: the chart
// context, layouts, Pine scripts, settings, the instrument search (the built-in instruments
// offline) and the candles of what it opens (demo bars offline). Races with late search
// answers are tested against the page's fake host (frontend/tests/browser).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { answerTo, suiteSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
const PINS_KEY = 'tamsek_favorite_timeframes';
const FAV_KEY = 'tamsek_favorite_indicators_v1';

const session = suiteSession();
const withPage = (body) => session.withPage(body);
const state = (page, fn) => page.evaluate(fn);
// The pinned timeframes, once the toolbar has mounted (after the first chart).
const buttons = async (page) => {
  await page.getByTestId('timeframe-picker').waitFor();
  return page.getByTestId('timeframe-picker').locator('.tf-button').evaluateAll((els) => els.map((e) => e.dataset.timeframe));
};
// The answer frame to the page's last call of `cmd`.
function lastAnswer(frames, cmd) {
  const call = frames.sent.filter((f) => f.cmd === cmd).at(-1);
  return call && frames.received.find((f) => f.id === call.id) && { call, answer: frames.received.find((f) => f.id === call.id) };
}
const sentArgs = (frames, cmd) => frames.sent.filter((f) => f.cmd === cmd).map((f) => f.args);
// The page's first candle answer drawn.
const firstBars = (page, frames) =>
  until('the first candle answer', () => answerTo(frames, 'get_candles')).then(() =>
    page.locator('[data-testid="chart"][data-context="300750.SZ|1d|forward"][data-bars="520"]').waitFor());

// Opens an instrument through the search dialog: the code typed and Enter pressed at once.
async function openBySearch(page, code) {
  await page.getByTestId('toolbar-symbol').click();
  const field = page.getByTestId('symbol-search').getByLabel('搜索标的');
  await until('the focused field', () => field.evaluate((el) => el === document.activeElement));
  await field.pressSequentially(code, { delay: 10 });
  await field.press('Enter');
  await page.getByTestId('symbol-search').waitFor({ state: 'detached' });
}

describe('toolbar on the real back end', () => {
  it('renders its controls', async () => {
    await withPage(async ({ page }) => {
      const bar = page.getByTestId('top-toolbar');
      await bar.waitFor();
      await until('the active instrument', async () => (await bar.getByTestId('toolbar-symbol').textContent()) === '300750');
      await bar.getByTitle('撤销画线 (Ctrl+Z)').waitFor();
      await bar.getByTitle('重置图表视图 (Alt+R)').waitFor();
      assert.equal(await bar.locator('img[alt="Quorvel"]').evaluate((img) => img.complete && img.naturalWidth > 0), true, 'the logo is served');
      assert.deepEqual(await buttons(page), ['5m', '30m', '1d', '1w', '1M', '12M']);
    });
  });

  it('restores the default pins from a corrupt value, finds 2h by "120m" and keeps a pin across reloads', async () => {
    await withPage(async ({ page }) => {
      await page.evaluate((k) => localStorage.setItem(k, '[[[not json'), PINS_KEY);
    });
    await withPage(async ({ page, frames }) => {
      assert.deepEqual(await buttons(page), ['5m', '30m', '1d', '1w', '1M', '12M']);
      await page.getByRole('button', { name: '图表周期' }).click();
      const field = page.getByTestId('timeframe-panel').getByLabel('搜索周期');
      await field.fill('120m');
      await field.press('Enter');
      await until('the chart context 2h', () => {
        const last = lastAnswer(frames, 'set_chart_context');
        return last?.call.args.timeframe === '2h' && last.answer.ok;
      });
      assert.equal(await state(page, () => window.__quorvelStore.getState().timeframe), '2h');
      assert.deepEqual(await buttons(page), ['5m', '30m', '1d', '1w', '1M', '12M', '2h']);
      await page.getByRole('button', { name: '图表周期' }).click();
      await page.getByTestId('timeframe-panel').getByRole('button', { name: '固定到顶栏 2小时' }).click();
    });
    await withPage(async ({ page }) => {
      assert.deepEqual(await buttons(page), ['5m', '30m', '2h', '1d', '1w', '1M', '12M']);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), PINS_KEY), '["5m","30m","2h","1d","1w","1M","12M"]');
      await page.evaluate((k) => localStorage.removeItem(k), PINS_KEY);
    });
  });

  it('saves a layout in the back end, switches instrument and applies it, also after a reload', async () => {
    const switchAway = (page) => openBySearch(page, '600519');
    const symbol = (page) => page.getByTestId('toolbar-symbol');
    await withPage(async ({ page, frames }) => {
      await page.evaluate(() => window.__quorvelStore.getState().addBuiltInIndicator('RSI'));
      await page.getByTestId('layout-save').click();
      const menu = page.getByTestId('layout-menu');
      await menu.getByLabel('新布局名称').fill('宁德日线');
      await menu.getByRole('button', { name: '保存', exact: true }).click();
      await until('the stored layout', () => lastAnswer(frames, 'upsert_layout')?.answer.ok);
      await page.getByTestId('popover-layer').click({ position: { x: 700, y: 500 } });

      await switchAway(page);
      await symbol(page).getByText('600519').waitFor();
      await page.getByTitle('管理已保存的多个布局').click();
      await menu.locator('.layout-row', { hasText: '宁德日线' }).click();
      await symbol(page).getByText('300750').waitFor();
      await until('the context told to the back end', () => lastAnswer(frames, 'set_chart_context')?.call.args.thscode === '300750.SZ');
    });
    await withPage(async ({ page }) => {
      await switchAway(page);
      await symbol(page).getByText('600519').waitFor();
      await page.getByTitle('管理已保存的多个布局').click();
      const row = page.getByTestId('layout-menu').locator('.layout-row', { hasText: '宁德日线' });
      assert.equal(await row.locator('.layout-row-info').textContent(), '宁德时代 1天 · 1 指标');
      await row.click();
      await symbol(page).getByText('300750').waitFor();
      assert.deepEqual(await state(page, () => window.__quorvelStore.getState().indicators.map((i) => i.kind)), ['RSI']);
      assert.equal(await page.getByTestId('layout-save').getAttribute('title'), '保存当前布局「宁德日线」');
    });
  });
});

describe('instrument search and compare on the real back end', () => {
  it('opens "600519" typed with Enter inside the debounce once, also with Enter pressed twice', async () => {
    await withPage(async ({ page, frames }) => {
      await firstBars(page, frames);
      await page.getByTestId('toolbar-symbol').click();
      const field = page.getByTestId('symbol-search').getByLabel('搜索标的');
      await until('the focused field', () => field.evaluate((el) => el === document.activeElement));
      await field.pressSequentially('600519', { delay: 10 });
      await field.press('Enter');
      await field.press('Enter').catch(() => {}); // the dialog may already be gone
      await page.getByTestId('symbol-search').waitFor({ state: 'detached' });
      await page.locator('[data-testid="chart"][data-context="600519.SH|1d|forward"][data-bars="520"]').waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(sentArgs(frames, 'search_tickers').filter((a) => a.query === '600519'), [{ query: '600519' }], 'one search, no timer after Enter');
      assert.equal(sentArgs(frames, 'get_candles').filter((a) => a.thscode === '600519.SH').length, 1, 'opened once');
      assert.equal(await page.getByTestId('toolbar-symbol').textContent(), '600519');
      assert.equal(lastAnswer(frames, 'set_chart_context').call.args.thscode, '600519.SH');
    });
  });

  it('never lists the active instrument for comparing; a compared one switches the scale to percent', async () => {
    await withPage(async ({ page, frames }) => {
      await firstBars(page, frames);
      await page.getByTitle('叠加品种对比（自动切换百分比坐标）').click();
      const dialog = page.getByTestId('compare-modal');
      const field = dialog.getByLabel('搜索对比标的');
      const rows = dialog.getByTestId('compare-results').locator('.search-row');
      await dialog.locator('[data-testid="compare-results"][data-query=""]').waitFor();
      const shown = () => rows.evaluateAll((els) => els.map((e) => e.dataset.thscode));
      const blank = answerTo(frames, 'search_tickers');
      assert.ok(blank.value.some((t) => t.thscode === '300750.SZ'), 'the back end offers it');
      assert.deepEqual(await shown(), blank.value.map((t) => t.thscode).filter((c) => c !== '300750.SZ'));
      await field.fill('300');
      await dialog.locator('[data-query="300"]').waitFor();
      const near = await shown();
      assert.ok(near.length > 0 && !near.includes('300750.SZ'), near.join());
      await field.fill(' 600519');
      await dialog.locator('[data-query=" 600519"]').waitFor();
      assert.ok(sentArgs(frames, 'search_tickers').some((a) => a.query === ' 600519'), 'sent as typed');
      await rows.first().click();
      await dialog.getByText('已叠加', { exact: true }).waitFor();
      assert.deepEqual(sentArgs(frames, 'get_candles').at(-1), { thscode: '600519.SH', timeframe: '1d', adjust: 'forward', forceRefresh: false, format: 'columns' });
      assert.equal(await state(page, () => window.__quorvelStore.getState().priceScaleMode), 'percent');
      const chip = dialog.getByTestId('compare-chips').locator('.compare-chip');
      assert.equal(await chip.textContent(), '贵州茅台');
      await until('the compare line', () => page.evaluate(() => window.__quorvelChart.series().some((s) => s.role === 'compare' && s.points === 520)));
      assert.equal(await page.evaluate(() => window.__quorvelChart.scaleMode()), 2);
      await chip.getByRole('button', { name: '移除 贵州茅台' }).click();
      await dialog.getByTestId('compare-chips').waitFor({ state: 'detached' });
      assert.equal(await state(page, () => window.__quorvelStore.getState().priceScaleMode), 'normal');
      await until('the line removed', () => page.evaluate(() => !window.__quorvelChart.series().some((s) => s.role === 'compare')));
    });
  });
});

describe('indicator dialogs on the real back end', () => {
  it('searches built-ins and stored scripts, keeps favourites and clamps parameters', async () => {
    const script = { id: 'pine_1700000000000_ab12', name: '我的动量', source: '//@version=5\nindicator("m")\nplot(ta.macd(close, 12, 26, 9))', enabled: true, params: {}, updated_at: 1700000000000 };
    await withPage(async ({ page }) => {
      await page.evaluate((s) => window.__quorvelBridge.invoke('upsert_pine_script', { script: s }), script);
    });
    await withPage(async ({ page }) => {
      await until('the stored script', () => state(page, () => window.__quorvelStore.getState().pineScripts.length === 1));
      await page.getByTitle('技术指标与 Pine 脚本').click();
      const dialog = page.getByTestId('indicators-modal');
      const list = dialog.getByTestId('picker-list');
      await dialog.getByLabel('搜索指标').fill('MACD');
      assert.deepEqual(
        await list.locator('.ind-row').evaluateAll((els) => els.map((e) => e.dataset.script ?? e.dataset.kind)),
        [script.id, 'MACD', 'PPO'],
      );
      await list.locator('[data-kind="PPO"]').hover();
      await list.locator('[data-kind="PPO"]').getByRole('button', { name: '添加到收藏' }).click();
      await list.locator('[data-kind="PPO"]').click();
      await list.locator('[data-kind="PPO"]').getByText('已添加').waitFor();
    });
    await withPage(async ({ page }) => {
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), FAV_KEY), '["builtin:PPO"]');
      await page.getByTitle('技术指标与 Pine 脚本').click();
      const dialog = page.getByTestId('indicators-modal');
      await dialog.locator('[data-section="favorites"]').click();
      assert.deepEqual(await dialog.getByTestId('picker-list').locator('.ind-row').evaluateAll((els) => els.map((e) => e.dataset.kind)), ['PPO']);
      await dialog.getByRole('button', { name: '关闭' }).click();

      await page.evaluate(() => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('ALMA');
        s.setEditingIndicatorId(window.__quorvelStore.getState().indicators[0].id);
      });
      const settings = page.getByTestId('indicator-settings');
      await settings.getByText('ALMA 移动平均线 · 参数设置').waitFor();
      await settings.locator('[data-param="window"] input').fill('0');
      await settings.locator('[data-param="offset"] input').fill('1.7');
      await settings.locator('[data-param="sigma"] input').fill('');
      await settings.getByRole('button', { name: '确认' }).click();
      await settings.waitFor({ state: 'detached' });
      assert.deepEqual(await state(page, () => window.__quorvelStore.getState().indicators[0].params), { window: 2, offset: 1, sigma: 6 });
      await page.evaluate((k) => localStorage.removeItem(k), FAV_KEY);
    });
  });
});

describe('screens on the real back end', () => {
  // Each dialog in both themes, in the wide and the narrow window.
  const dialogs = [
    ['timeframes', 'timeframe-panel', (page) => page.getByRole('button', { name: '图表周期' }).click()],
    ['layouts', 'layout-menu', (page) => page.getByTitle('管理已保存的多个布局').click()],
    ['search', 'symbol-search', (page) => page.getByTestId('toolbar-symbol').click()],
    ['compare', 'compare-modal', (page) => page.getByTitle('叠加品种对比（自动切换百分比坐标）').click()],
    ['indicators', 'indicators-modal', (page) => page.evaluate(() => window.__quorvelStore.getState().setShowIndicatorsModal(true))],
    ['parameters', 'indicator-settings', (page) => page.evaluate(() => {
      const s = window.__quorvelStore.getState();
      s.addBuiltInIndicator('BOLL');
      s.setEditingIndicatorId(window.__quorvelStore.getState().indicators.find((i) => i.kind === 'BOLL').id);
    })],
  ];

  it('shows the toolbar and every dialog in both themes, wide and narrow', async () => {
    mkdirSync(OUTPUT, { recursive: true });
    for (const [width, layout] of [[1440, 'wide'], [390, 'narrow']]) {
      await page0(width, async (page) => {
        for (const theme of ['light', 'dark']) {
          await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
          await page.screenshot({ path: join(OUTPUT, `toolbar-${layout}-${theme}.png`), clip: { x: 0, y: 0, width, height: 48 } });
          for (const [name, testId, open] of dialogs) {
            await open(page);
            const box = await page.getByTestId(testId).boundingBox();
            assert.ok(box.x >= 0 && box.x + box.width <= width, `${name} fits the window: ${JSON.stringify(box)}`);
            await page.waitForTimeout(150);
            await page.screenshot({ path: join(OUTPUT, `${name}-${layout}-${theme}.png`) });
            await page.keyboard.press('Escape');
            await page.evaluate(() => window.__quorvelStore.getState().setEditingIndicatorId(null));
            if (await page.getByTestId('popover-layer').count()) await page.getByTestId('popover-layer').click({ position: { x: 5, y: 300 } });
          }
        }
        await page.evaluate(() => window.__quorvelStore.getState().setTheme('light'));
      });
    }
  });

  const page0 = (width, body) =>
    withPage(async ({ page }) => {
      await page.setViewportSize({ width, height: 820 });
      await page.getByTestId('top-toolbar').waitFor();
      await body(page);
    });
});
