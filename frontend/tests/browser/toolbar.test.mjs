import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { deferred, OUTPUT, until, withShell } from './harness.mjs';

const PINS_KEY = 'tamsek_favorite_timeframes';
const FAV_KEY = 'tamsek_favorite_indicators_v1';
const store = (page, fn, arg) => page.evaluate(fn, arg);
const setTheme = (page, theme) => store(page, (t) => window.__quorvelStore.getState().setTheme(t), theme);
const toolbarTimeframes = (page) =>
  page
    .getByTestId('timeframe-picker')
    .locator('.tf-button')
    .evaluateAll((els) => els.map((e) => e.dataset.timeframe));

// Both themes, the wide and the narrow window: one screenshot each.
async function shootThemes(page, name) {
  for (const theme of ['light', 'dark']) {
    await setTheme(page, theme);
    await page.screenshot({ path: join(OUTPUT, `${name}-${theme}.png`) });
  }
  await setTheme(page, 'light');
}

describe('top toolbar', () => {
  it('shows the controls with Ctrl/Alt shortcut hints on this platform and drives the store', async () => {
    await withShell({}, async ({ page, host }) => {
      const bar = page.getByTestId('top-toolbar');
      await bar.waitFor();
      assert.equal(await bar.getByTestId('toolbar-symbol').textContent(), '300750');
      assert.ok(await bar.getByTitle('撤销画线 (Ctrl+Z)').isDisabled());
      assert.ok(await bar.getByTitle('重做画线 (Ctrl+Shift+Z)').isDisabled());
      await bar.getByTitle('重置图表视图 (Alt+R)').waitFor();
      assert.equal((await page.content()).includes('Cmd+'), false, 'no Apple key names on Linux');
      assert.equal(await bar.getByTestId('toolbar-settings').getAttribute('title'), '设置（点击配置同花顺扶摇 API Key）');

      await bar.getByTitle('打开 Pine Script (v5/v6) 指标编辑器').click();
      assert.equal(await store(page, () => window.__quorvelStore.getState().showPineDrawer), true);
      assert.equal(await bar.getByTitle('打开 Pine Script (v5/v6) 指标编辑器').getAttribute('aria-pressed'), 'true');
      await bar.getByTitle('K 线回放（点击后选择历史起点逐根演练）').click();
      assert.equal(await store(page, () => window.__quorvelStore.getState().replay.selectingCutPoint), true);
      await bar.getByTitle('价格警报').click();
      assert.equal(await store(page, () => window.__quorvelStore.getState().rightPanel), 'alerts');

      await bar.getByTestId('chart-style').click();
      await page.getByRole('menuitemradio', { name: '面积图' }).click();
      assert.equal(await store(page, () => window.__quorvelStore.getState().chartStyle), 'area');
      await bar.getByTestId('split-layout').click();
      const menu = page.getByRole('menu', { name: '多图分屏布局' });
      assert.deepEqual(await menu.getByRole('menuitemradio').allTextContents(), ['单图', '双图左右', '双图上下', '四图同屏']);
      await menu.getByRole('menuitemradio', { name: '四图同屏' }).click();
      await page.locator('.chart-area[data-layout="4"]').waitFor();
      assert.equal(await bar.getByTestId('split-layout').textContent(), '四图同屏');

      const before = host.callsOf('get_candles').length;
      await bar.getByTestId('toolbar-refresh').click();
      await until('a forced reload', () => host.callsOf('get_candles').length > before);
      assert.equal(host.callsOf('get_candles').at(-1).forceRefresh, true);
      await bar.getByTestId('toolbar-theme').click();
      await until('the theme saved', () => host.callsOf('save_theme').length === 1);
      assert.deepEqual(host.callsOf('save_theme'), [{ theme: 'dark' }]);
      assert.equal(await bar.getByTestId('toolbar-theme').getAttribute('title'), '切换浅色主题');
      await page.screenshot({ path: join(OUTPUT, 'toolbar-dark.png'), clip: { x: 0, y: 0, width: 1440, height: 60 } });
      await bar.getByTestId('toolbar-theme').click();
      await page.screenshot({ path: join(OUTPUT, 'toolbar-light.png'), clip: { x: 0, y: 0, width: 1440, height: 60 } });
    });
  });

  it('scrolls sideways in the narrow layout and keeps its menus inside the window', async () => {
    await withShell({ width: 390, height: 780 }, async ({ page }) => {
      const bar = page.getByTestId('top-toolbar');
      await bar.waitFor();
      const { scroll, client, height } = await bar.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth, height: el.offsetHeight }));
      assert.ok(scroll > client, 'the toolbar scrolls');
      assert.equal(height, 40);
      await bar.getByRole('button', { name: '图表周期' }).click();
      const panel = page.getByTestId('timeframe-panel');
      const box = await panel.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
      await shootThemes(page, 'timeframes-narrow');
    });
  });
});

describe('timeframes', () => {
  it('restores the defaults from a corrupt pins value, finds 2h by "120m" and pins through the star', async () => {
    await withShell({}, async ({ page, host }) => {
      for (const bad of ['{not json', '"1d"', '["9x","zz"]']) {
        await page.evaluate(([k, v]) => localStorage.setItem(k, v), [PINS_KEY, bad]);
        await page.reload();
        await page.getByTestId('timeframe-picker').waitFor();
        assert.deepEqual(await toolbarTimeframes(page), ['5m', '30m', '1d', '1w', '1M', '12M'], bad);
      }
      const picker = page.getByTestId('timeframe-picker');
      assert.deepEqual(await picker.locator('.tf-button').allTextContents(), ['5分', '30分', '天', '周', '月', '12月']);
      assert.equal(await picker.locator('.tf-button.active').textContent(), '天');

      await picker.getByRole('button', { name: '图表周期' }).click();
      const panel = page.getByTestId('timeframe-panel');
      const field = panel.getByLabel('搜索周期');
      await until('the focused search field', () => field.evaluate((el) => el === document.activeElement));
      const fieldBg = async () => field.evaluate((el) => getComputedStyle(el).backgroundColor);
      assert.equal(await fieldBg(), 'rgb(255, 255, 255)');
      await field.fill('120m');
      assert.deepEqual(await panel.locator('.tf-cell').evaluateAll((els) => els.map((e) => e.dataset.timeframe)), ['2h']);
      await field.fill('zz');
      await panel.getByText('未找到匹配的周期').waitFor();
      await field.fill('120m');
      await field.press('Enter');
      await panel.waitFor({ state: 'detached' });
      await until('the 2h candles', () => host.callsOf('get_candles').some((a) => a.timeframe === '2h'));
      assert.deepEqual(await toolbarTimeframes(page), ['5m', '30m', '1d', '1w', '1M', '12M', '2h']);
      assert.equal(await picker.locator('.tf-button.active').getAttribute('title'), '切换至2小时K线');

      // Pin 2h; the list is kept in menu order and survives a reload.
      await picker.getByRole('button', { name: '图表周期' }).click();
      assert.equal(await panel.getByLabel('搜索周期').inputValue(), '', 'the search starts empty');
      await setTheme(page, 'dark');
      assert.equal(await fieldBg(), 'rgb(30, 34, 45)', 'the field takes its colour from the dark theme');
      await page.screenshot({ path: join(OUTPUT, 'timeframes-dark.png') });
      await setTheme(page, 'light');
      await page.screenshot({ path: join(OUTPUT, 'timeframes-light.png') });
      await panel.getByRole('button', { name: '固定到顶栏 2小时' }).click();
      assert.equal(await panel.isVisible(), true, 'a star click does not pick');
      assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PINS_KEY)), ['5m', '30m', '2h', '1d', '1w', '1M', '12M']);
      await page.reload();
      await page.getByTestId('timeframe-picker').waitFor();
      assert.deepEqual(await toolbarTimeframes(page), ['5m', '30m', '2h', '1d', '1w', '1M', '12M']);
    });
  });

  it('never unpins the last pinned timeframe', async () => {
    await withShell({}, async ({ page }) => {
      await page.evaluate((k) => localStorage.setItem(k, '["1w"]'), PINS_KEY);
      await page.reload();
      const picker = page.getByTestId('timeframe-picker');
      await picker.getByRole('button', { name: '图表周期' }).click();
      const star = page.getByTestId('timeframe-panel').getByRole('button', { name: '取消固定到顶栏 1周' });
      await star.click();
      assert.equal(await star.getAttribute('aria-pressed'), 'true');
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), PINS_KEY), '["1w"]');
      await page.getByTestId('popover-layer').click({ position: { x: 1000, y: 600 } });
      assert.deepEqual(await toolbarTimeframes(page), ['1w', '1d']);
    });
  });
});

describe('symbol search', () => {
  it('opens the exact match once when Enter comes before the debounce, also pressed twice', async () => {
    const held = deferred();
    await withShell(
      {
        setup: (host) => {
          const plain = host.handlers.get('search_tickers');
          host.on('search_tickers', async (a) => {
            if (a.query === '600519') await held.promise;
            return plain(a);
          });
        },
      },
      async ({ page, host }) => {
        await page.getByTestId('toolbar-symbol').click();
        const field = page.getByTestId('symbol-search').getByLabel('搜索标的');
        await until('the focused field', () => field.evaluate((el) => el === document.activeElement));
        await field.pressSequentially('600519', { delay: 10 });
        await field.press('Enter');
        await field.press('Enter');
        held.resolve();
        await page.getByTestId('symbol-search').waitFor({ state: 'detached' });
        await page.locator('[data-testid="chart"][data-context="600519.SH|1d|forward"]').waitFor();
        await new Promise((r) => setTimeout(r, 300));
        assert.deepEqual(
          host.callsOf('search_tickers').filter((a) => a.query === '600519'),
          [{ query: '600519' }],
          'one search, no timer after Enter',
        );
        assert.equal(host.callsOf('get_candles').filter((a) => a.thscode === '600519.SH').length, 1, 'opened once');
        assert.equal(await page.getByTestId('toolbar-symbol').textContent(), '600519');
      },
    );
  });

  it('drops a stale answer, moves the highlight with the arrows and adds to the watchlist without opening', async () => {
    const slow = deferred();
    await withShell(
      {
        setup: (host) => {
          const plain = host.handlers.get('search_tickers');
          host.on('search_tickers', async (a) => {
            if (a.query === '60') await slow.promise;
            return plain(a);
          });
          let list = null;
          host.on('get_watchlist', () => list ?? host.handlers.get('__watchlist')?.() ?? []);
          host.on('save_watchlist', (a) => (list = a.items));
        },
      },
      async ({ page, host }) => {
        await page.keyboard.press('6');
        const dialog = page.getByTestId('symbol-search');
        const field = dialog.getByLabel('搜索标的');
        assert.equal(await field.inputValue(), '6');
        await until('the focused field', () => field.evaluate((el) => el === document.activeElement));
        await field.press('End');
        await field.pressSequentially('0', { delay: 0 });
        await until('the search for 60', () => host.callsOf('search_tickers').some((a) => a.query === '60'));
        await field.pressSequentially('0519');
        const results = dialog.getByTestId('search-results');
        await dialog.locator('[data-testid="search-results"][data-query="600519"]').waitFor();
        slow.resolve();
        await new Promise((r) => setTimeout(r, 100));
        assert.equal(await results.getAttribute('data-query'), '600519', 'the late answer for "60" is dropped');
        assert.deepEqual(await results.locator('.search-row').evaluateAll((els) => els.map((e) => e.dataset.thscode)), ['600519.SH']);

        await field.fill('AAPL');
        await dialog.locator('[data-testid="search-results"][data-query="AAPL"]').waitFor();
        const row = results.locator('.search-row').first();
        assert.deepEqual(await row.locator('span').allTextContents(), ['AAPL', 'Apple Inc.', '美股', 'NASDAQ']);
        await row.getByTitle('加入自选').click();
        await row.getByTitle('已在自选中').waitFor();
        assert.equal(host.callsOf('save_watchlist').at(-1).items.at(-1).thscode, 'AAPL.US');
        assert.equal(await dialog.isVisible(), true, 'adding does not open');
        await shootThemes(page, 'symbol-search');

        await field.fill('0000');
        await dialog.locator('[data-testid="search-results"][data-query="0000"]').waitFor();
        const count = await results.locator('.search-row').count();
        assert.ok(count > 3, String(count));
        assert.equal(await dialog.locator('.search-count').textContent(), `共 ${count} 条`);
        await field.press('ArrowUp');
        assert.equal(await results.locator('.search-row.highlighted').getAttribute('data-index'), String(count - 1), 'wraps to the last row');
        await field.press('ArrowDown');
        await field.press('ArrowDown');
        const pick = await results.locator('.search-row.highlighted').getAttribute('data-thscode');
        assert.equal(await results.locator('.search-row.highlighted').getAttribute('data-index'), '1');
        await field.press('Enter');
        await page.locator(`[data-testid="chart"][data-context="${pick}|1d|forward"]`).waitFor();
      },
    );
  });

  it('looks right in the narrow layout', async () => {
    await withShell({ width: 390, height: 780 }, async ({ page }) => {
      await page.getByTestId('toolbar-symbol').click();
      await page.getByTestId('search-results').locator('.search-row').first().waitFor();
      const box = await page.getByTestId('symbol-search').boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
      await shootThemes(page, 'symbol-search-narrow');
    });
  });
});

describe('layouts', () => {
  it('saves a layout, switches instrument and brings it back by applying the layout', async () => {
    await withShell(
      {
        setup: (host) => {
          const layouts = new Map();
          host.on('upsert_layout', (a) => void layouts.set(a.layout.id, a.layout));
          host.on('delete_layout', (a) => void layouts.delete(a.id));
          host.on('get_layouts', () => [...layouts.values()]);
        },
      },
      async ({ page, host }) => {
        const save = page.getByTestId('layout-save');
        assert.equal(await save.getAttribute('title'), '保存当前布局');
        await save.click();
        const menu = page.getByTestId('layout-menu');
        await menu.getByText('暂无已保存布局').waitFor();
        await menu.getByLabel('新布局名称').fill('  宁德日线  ');
        await menu.getByRole('button', { name: '保存', exact: true }).click();
        assert.equal(await menu.getByLabel('新布局名称').inputValue(), '');
        await save.getByText('已保存').waitFor();
        assert.equal(host.callsOf('upsert_layout').at(-1).layout.name, '宁德日线');
        assert.equal(await menu.locator('.layout-row.active .layout-row-info').textContent(), '宁德时代 1天 · 0 指标');
        await shootThemes(page, 'layouts');
        await page.getByTestId('popover-layer').click({ position: { x: 700, y: 500 } });
        await save.getByText('宁德日线').waitFor();
        assert.equal(await save.getAttribute('title'), '保存当前布局「宁德日线」');

        await store(page, () =>
          window.__quorvelStore
            .getState()
            .setSymbol({ thscode: '00700.HK', ticker: '00700', name: '腾讯控股', exchange: 'HKEX', asset_type: 'hk-stock', currency: 'HKD' }),
        );
        await page.getByTestId('toolbar-symbol').getByText('00700').waitFor();
        await page.getByTitle('管理已保存的多个布局').click();
        await menu.locator('.layout-row', { hasText: '宁德日线' }).click();
        await page.getByTestId('toolbar-symbol').getByText('300750').waitFor();
        await page.locator('[data-testid="chart"][data-context="300750.SZ|1d|forward"]').waitFor();

        await page.getByTitle('管理已保存的多个布局').click();
        await menu.getByRole('button', { name: '删除布局 宁德日线' }).click();
        await menu.getByText('暂无已保存布局').waitFor();
        assert.deepEqual(host.callsOf('delete_layout').length, 1);
      },
    );
  });
});

describe('indicator picker', () => {
  const scripts = [
    { id: 'pine_1_aaaa', name: '我的动量', source: '//@version=5\nindicator("m")\nplot(ta.MACD(close))', enabled: true, params: {}, updated_at: 1 },
    { id: 'pine_2_bbbb', name: '双均线策略', source: '//@version=5\nstrategy ("x")\nplot(close)', enabled: true, params: { fast: 5 }, updated_at: 2 },
  ];

  it('searches, keeps favourites across openings, adds and removes built-ins and mounts scripts', async () => {
    await withShell({ setup: (host) => host.on('get_pine_scripts', () => scripts) }, async ({ page }) => {
      await page.getByTitle('技术指标与 Pine 脚本').click();
      const dialog = page.getByTestId('indicators-modal');
      const field = dialog.getByLabel('搜索指标');
      await until('the focused search', () => field.evaluate((el) => el === document.activeElement));
      const list = dialog.getByTestId('picker-list');
      const names = () => list.locator('.ind-row').evaluateAll((els) => els.map((e) => e.dataset.kind ?? e.dataset.script ?? e.dataset.switch));
      assert.equal(await list.locator('.ind-row').count(), 56);
      assert.deepEqual((await names()).slice(0, 4), ['VOL_24H', 'AD', 'ALMA', 'AROON'], 'sorted by English name');
      await shootThemes(page, 'indicators');

      await field.fill('macd');
      assert.deepEqual(await names(), ['pine_1_aaaa', 'MACD', 'PPO']);
      await field.fill('成交量');
      assert.ok((await names()).includes('volume'), 'switch rows are searched too');
      await field.fill('nothing-like-this');
      await dialog.getByText('未找到与「nothing-like-this」匹配的指标或脚本').waitFor();
      await dialog.getByRole('button', { name: '清除搜索' }).click();

      const ma = list.locator('.ind-row[data-kind="MA"]');
      await ma.hover();
      await ma.getByRole('button', { name: '添加到收藏' }).click();
      assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), FAV_KEY)), ['builtin:MA']);
      await ma.click();
      await ma.getByText('已添加').waitFor();
      assert.deepEqual(await store(page, () => window.__quorvelStore.getState().indicators.map((i) => i.kind)), ['MA']);
      await ma.click();
      await ma.getByText('已添加').waitFor({ state: 'detached' });
      assert.deepEqual(await store(page, () => window.__quorvelStore.getState().indicators.length), 0);

      await dialog.getByRole('button', { name: '关闭' }).click();
      await page.getByTitle('技术指标与 Pine 脚本').click();
      await dialog.locator('[data-section="favorites"]').click();
      assert.equal(await dialog.locator('[data-section="favorites"] .ind-nav-badge').textContent(), '1');
      assert.deepEqual(await names(), ['MA']);
      await list.locator('.ind-row[data-kind="MA"]').getByRole('button', { name: '取消收藏' }).click();
      await dialog.getByText('暂无收藏指标').waitFor();
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), FAV_KEY), '[]');

      await dialog.locator('[data-section="technicals"]').click();
      await dialog.getByRole('tab', { name: '策略' }).click();
      assert.deepEqual(await names(), ['pine_2_bbbb']);
      await dialog.locator('[data-section="financials"]').click();
      const volume = list.locator('[data-switch="volume"]');
      assert.equal(await volume.locator('.ind-switch-state').textContent(), '已开启');
      await volume.click();
      assert.equal(await volume.locator('.ind-switch-state').textContent(), '开启');
      assert.equal(await store(page, () => window.__quorvelStore.getState().showVolume), false);

      await dialog.locator('[data-section="my_scripts"]').click();
      await list.locator('[data-script="pine_2_bbbb"]').click();
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await store(page, () => window.__quorvelStore.getState().mountedScripts.map((o) => [o.scriptId, o.name, o.inputs])), [
        ['pine_2_bbbb', '双均线策略', { fast: 5 }],
      ]);
    });
  });

  it('looks right in the narrow layout', async () => {
    await withShell({ width: 390, height: 780, setup: (host) => host.on('get_pine_scripts', () => scripts) }, async ({ page }) => {
      await store(page, () => window.__quorvelStore.getState().setShowIndicatorsModal(true));
      const box = await page.getByTestId('indicators-modal').boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
      await shootThemes(page, 'indicators-narrow');
    });
  });
});

describe('indicator parameters', () => {
  it('clamps to the bounds, keeps the value of a field without a number and restores defaults', async () => {
    await withShell({}, async ({ page }) => {
      await store(page, () => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('RSI');
        s.addBuiltInIndicator('ALMA');
        s.setEditingIndicatorId(window.__quorvelStore.getState().indicators[0].id);
      });
      const dialog = page.getByTestId('indicator-settings');
      await dialog.getByText('相对强弱指标 RSI · 参数设置').waitFor();
      await dialog.getByText('Wilder 平滑超买超卖震荡指标 (14)').waitFor();
      const period = dialog.locator('[data-param="period"] input');
      const params = (i) => store(page, (n) => window.__quorvelStore.getState().indicators[n].params, i);
      const edit = async (i) => {
        await store(page, (n) => window.__quorvelStore.getState().setEditingIndicatorId(window.__quorvelStore.getState().indicators[n].id), i);
        await dialog.waitFor();
      };
      await period.fill('0');
      await period.press('Enter');
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual(await params(0), { period: 1 });
      await edit(0);
      assert.equal(await period.inputValue(), '1');
      await period.fill('900');
      await shootThemes(page, 'indicator-settings');
      await dialog.getByRole('button', { name: '确认' }).click();
      assert.deepEqual(await params(0), { period: 500 });
      await edit(0);
      await period.fill('');
      await dialog.getByRole('button', { name: '确认' }).click();
      assert.deepEqual(await params(0), { period: 500 });
      await edit(0);
      await dialog.getByRole('button', { name: '恢复默认' }).click();
      assert.equal(await period.inputValue(), '14');
      await dialog.getByRole('button', { name: '取消' }).click();
      assert.deepEqual(await params(0), { period: 500 }, 'cancel stores nothing');

      await edit(1);
      await dialog.locator('[data-param="offset"] input').fill('1.7');
      await dialog.locator('[data-param="window"] input').fill('2.7');
      await dialog.getByRole('button', { name: '确认' }).click();
      assert.deepEqual(await params(1), { window: 2, offset: 1, sigma: 6 });
      await edit(1);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    });
  });

  it('looks right in the narrow layout', async () => {
    await withShell({ width: 390, height: 780 }, async ({ page }) => {
      await store(page, () => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('SVP');
        s.setEditingIndicatorId(window.__quorvelStore.getState().indicators[0].id);
      });
      await page.getByTestId('indicator-settings').waitFor();
      await shootThemes(page, 'indicator-settings-narrow');
    });
  });
});
