import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { until, withShell } from './harness.mjs';
import { withRecords } from './panelHost.mjs';

const rowCodes = (page) => page.locator('[data-testid="watchlist-rows"] .wl-row').evaluateAll((rows) => rows.map((r) => r.dataset.code));
const activeCode = (store) => store(() => window.__quorvelStore.getState().activeSymbol.thscode);
const openTab = (page, label) => page.getByTestId('right-rail').getByTitle(label, { exact: true }).click();

describe('watchlist', () => {
  it('shows quotes and positions, sorts, filters by flag and follows the arrow keys', async () => {
    await withShell(
      {
        setup: (host) => {
          const db = withRecords(host);
          db.positions.set('600519.SH', { symbol: '600519.SH', cost_price: 1500, quantity: 100, note: '底仓', updated_at: 1 });
        },
      },
      async ({ page, store }) => {
        const row = (code) => page.locator(`.wl-row[data-code="${code}"]`);
        await row('600519.SH').locator('.wl-position').waitFor();
        assert.deepEqual(await rowCodes(page), ['300750.SZ', '600519.SH', '000001.SZ', '00700.HK']);
        assert.equal(await row('600519.SH').locator('.wl-price').textContent(), '1476.00');
        assert.equal(await row('600519.SH').locator('.wl-pct').textContent(), '-1.37%');
        assert.equal(await row('600519.SH').locator('.wl-position').textContent(), '持仓 1500.00 × 100-1.60% (-2400)');
        assert.equal(await row('000001.SZ').locator('.wl-pct').textContent(), '+0.00%');
        assert.deepEqual(await row('00700.HK').locator('.wl-price, .wl-pct').allTextContents(), ['--', '--']);
        assert.match(await row('300750.SZ').getAttribute('class'), /active/);

        const sort = page.getByTestId('watchlist-panel').locator('button[title^="排序方式"]');
        await sort.click();
        assert.equal(await sort.getAttribute('title'), '排序方式：涨幅从高到低');
        assert.deepEqual(await rowCodes(page), ['300750.SZ', '000001.SZ', '600519.SH', '00700.HK']);
        await sort.click();
        assert.deepEqual(await rowCodes(page), ['600519.SH', '000001.SZ', '300750.SZ', '00700.HK']);
        await sort.click();
        assert.deepEqual(await rowCodes(page), ['600519.SH', '300750.SZ', '000001.SZ', '00700.HK']);
        await sort.click();
        assert.equal(await sort.getAttribute('title'), '排序方式：默认顺序');

        assert.equal(await page.locator('.wl-filter-bar').count(), 0);
        await row('000001.SZ').getByTitle('打颜色标签').click();
        await page.getByTestId('flag-picker').getByTitle('标记为蓝色').click();
        await row('00700.HK').getByTitle('打颜色标签').click();
        await page.getByTestId('flag-picker').getByTitle('标记为红色').click();
        assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('quorvel_watchlist_flags_v1'))), {
          '000001.SZ': '#2962ff',
          '00700.HK': '#f23645',
        });
        await page.getByTitle('仅看蓝色标签').click();
        assert.deepEqual(await rowCodes(page), ['000001.SZ']);
        await page.getByTitle('仅看蓝色标签').click();
        assert.equal((await rowCodes(page)).length, 4);
        // Choosing the current colour removes the flag.
        await row('00700.HK').getByTitle('更改或取消标签颜色').click();
        await page.getByTestId('flag-picker').getByTitle('取消红色标签').click();
        assert.equal(await page.getByTitle('仅看红色标签').count(), 0);

        await page.locator('body').click({ position: { x: 600, y: 300 } });
        await page.keyboard.press('ArrowDown');
        await until('the next row', async () => (await activeCode(store)) === '600519.SH');
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('ArrowUp');
        await until('wrapping to the last row', async () => (await activeCode(store)) === '00700.HK');
        // Not while typing in a field.
        await openTab(page, '价格警报');
        await page.getByLabel('警报阈值').focus();
        await page.keyboard.press('ArrowDown');
        await openTab(page, '自选表');
        assert.equal(await activeCode(store), '00700.HK');
        // Nor while a dialog is open.
        await page.getByTitle('批量添加自选股（自动提取 6 位代码并去重）').click();
        await page.getByTestId('batch-import').getByTitle('关闭').focus();
        await page.keyboard.press('ArrowDown');
        assert.equal(await activeCode(store), '00700.HK');
        await page.getByTestId('batch-import').getByTitle('关闭').click();
      },
    );
  });

  it('keeps groups: new ones start empty, codes move between them, removing asks the flat list only when no group holds a code', async () => {
    await withShell({ setup: (host) => withRecords(host) }, async ({ page, host }) => {
      const panel = page.getByTestId('watchlist-panel');
      await panel.locator('.wl-row').nth(3).waitFor();
      await panel.getByTitle('切换或新建自选表').click();
      await page.getByLabel('新建自选表名称').fill('  港股  ');
      await page.getByRole('button', { name: '创建' }).click();
      assert.equal(await panel.locator('.wl-group-label').textContent(), '港股');
      await panel.getByText('当前自选表为空，点击右上角 + 添加标的').waitFor();

      await panel.getByTitle('切换或新建自选表').click();
      await page.getByTestId('group-menu').locator('.group-row[data-group="default"]').click();
      await panel.locator('.wl-row[data-code="00700.HK"]').click({ button: 'right' });
      const menu = page.getByTestId('row-menu');
      assert.equal(await menu.locator('.menu-head').textContent(), '腾讯控股 (00700)');
      await menu.getByRole('menuitem', { name: '港股' }).click();
      assert.deepEqual(await rowCodes(page), ['300750.SZ', '600519.SH', '000001.SZ']);
      const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('quorvel_watchlists_v1')));
      assert.deepEqual(
        stored.groups.map((g) => g.codes),
        [['300750.SZ', '600519.SH', '000001.SZ'], ['00700.HK']],
      );

      await panel.locator('.wl-row[data-code="000001.SZ"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: '从当前自选表删除' }).click();
      await until('the flat list saved', () => host.callsOf('save_watchlist').length === 1);
      assert.deepEqual(
        host.callsOf('save_watchlist')[0].items.map((w) => w.thscode),
        ['300750.SZ', '600519.SH', '00700.HK'],
      );
      assert.deepEqual(await rowCodes(page), ['300750.SZ', '600519.SH']);
    });
  });

  it('batch import resolves new codes through the search and reports a failed save', async () => {
    await withShell(
      {
        setup: (host) => {
          withRecords(host);
          host.on('search_tickers', (a) =>
            a.query === '601058' ? [{ thscode: '601058.SH', ticker: '601058', name: '赛轮轮胎', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' }] : [],
          );
        },
      },
      async ({ page, host }) => {
        const panel = page.getByTestId('watchlist-panel');
        await panel.locator('.wl-row').nth(3).waitFor();
        await panel.getByTitle('批量添加自选股（自动提取 6 位代码并去重）').click();
        const dialog = page.getByTestId('batch-import');
        const area = dialog.getByLabel('粘贴的文字');
        await until('the focused text area', () => area.evaluate((el) => document.activeElement === el));
        await area.fill('601058.SH 赛轮轮胎\n600519 600519.SH\n0700.hk 900901 513100');
        assert.equal(await dialog.locator('.batch-summary').textContent(), '已识别代码（4）已自动去重 1 项已有 2 项在自选');
        assert.deepEqual(await dialog.locator('.batch-chip').allTextContents(), ['00700.HK', '601058.SH', '600519.SH', '513100.SH']);
        await dialog.locator('.batch-chip', { hasText: '513100.SH' }).getByTitle('移除此代码').click();
        await dialog.getByRole('button', { name: '批量添加 (1)' }).click();
        await dialog.waitFor({ state: 'detached' });
        assert.deepEqual(host.callsOf('search_tickers'), [{ query: '601058' }]);
        assert.deepEqual(host.db.watchlist.at(-1), { thscode: '601058.SH', ticker: '601058', name: '赛轮轮胎', exchange: 'SSE', asset_type: 'a-share' });
        await panel.locator('.wl-row[data-code="601058.SH"] .wl-name', { hasText: '赛轮轮胎' }).waitFor();

        host.on('save_watchlist', () => {
          throw 'database is locked';
        });
        await panel.getByTitle('批量添加自选股（自动提取 6 位代码并去重）').click();
        await dialog.getByLabel('粘贴的文字').fill('SZ000002');
        await dialog.getByLabel('粘贴的文字').press('Control+Enter');
        await dialog.getByText('导入失败：database is locked').waitFor();
        assert.equal(await dialog.getByRole('button', { name: '批量添加 (1)' }).isEnabled(), true);
      },
    );
  });
});

describe('data window', () => {
  it('asks once per instrument, shows failures as the note and refreshes on demand', async () => {
    await withShell(
      {
        setup: (host) => {
          withRecords(host);
          const answer = host.handlers.get('get_fundamental_overview');
          host.on('get_fundamental_overview', (a) => {
            if (a.thscode === '000001.SZ') throw '扶摇接口请求超时 <img src=x onerror="document.title=1">';
            return { ...answer(a), reportPeriod: '<b>2024-3</b>' };
          });
        },
      },
      async ({ page, host, store }) => {
        const asked = (code) => host.callsOf('get_fundamental_overview').filter((a) => a.thscode === code).length;
        await openTab(page, '数据窗口');
        const dw = page.getByTestId('data-window');
        await dw.getByText('市盈率 PE (TTM)').waitFor();
        assert.equal(await dw.locator('.dw-period').textContent(), '<b>2024-3</b>');
        assert.equal(await dw.locator('.dw-line', { hasText: '市净率 PB (MRQ)' }).locator('.dw-value').textContent(), '4.61');
        await dw.getByTestId('valuation-band').locator('.band-readout').waitFor();
        assert.match(await dw.locator('.band-readout').textContent(), /^市净率4\.61分位值\d+\.\d\d%$/);

        const choose = (thscode, name) =>
          store(
            (t) =>
              window.__quorvelStore
                .getState()
                .setSymbol({ thscode: t[0], ticker: t[0].slice(0, 6), name: t[1], exchange: 'X', asset_type: 'a-share', currency: 'CNY' }),
            [thscode, name],
          );
        await choose('600519.SH', '贵州茅台');
        await until('the second instrument', () => asked('600519.SH') === 1);
        await choose('300750.SZ', '宁德时代');
        await dw.locator('.dw-symbol-name', { hasText: '宁德时代' }).waitFor();
        await dw.getByText('市盈率 PE (TTM)').waitFor();
        assert.equal(asked('300750.SZ'), 1, 'an instrument seen before is not asked again');

        await choose('000001.SZ', '平安银行');
        await dw.getByText('扶摇接口请求超时 <img src=x onerror="document.title=1">').waitFor();
        assert.equal(await dw.locator('img, b').count(), 0, 'provider texts render as text');
        await dw.getByRole('tab', { name: '财务指标' }).click();
        await dw.locator('.dw-note', { hasText: '扶摇接口请求超时' }).waitFor();
        await dw.getByText('暂无财务指标数据').waitFor();
        await choose('300750.SZ', '宁德时代');
        await choose('000001.SZ', '平安银行');
        await until('a failure is not cached', () => asked('000001.SZ') === 2);

        await choose('300750.SZ', '宁德时代');
        await dw.locator('.dw-line', { hasText: '销售净利率' }).waitFor();
        const net = dw.locator('.dw-line', { hasText: '销售净利率' }).locator('.dw-value');
        assert.equal(await net.textContent(), '-3.50');
        assert.equal(await net.evaluate((el) => getComputedStyle(el).color), 'rgb(242, 54, 69)');
        assert.equal(await dw.locator('.dw-line', { hasText: '信用评级' }).locator('.dw-value').textContent(), 'AAA');
        await dw.getByRole('tab', { name: '三大报表' }).click();
        assert.equal(await dw.locator('.dw-line', { hasText: '营业总收入' }).first().locator('.dw-value').textContent(), '2590.45亿');
        assert.equal(await dw.locator('.dw-line', { hasText: '基本每股收益' }).first().locator('.dw-value').textContent(), '8.19');
        assert.equal(await dw.locator('.dw-card').first().locator('.dw-newest').textContent(), '最新');
        await dw.getByRole('button', { name: '资产负债表' }).click();
        assert.equal(await dw.locator('.dw-line', { hasText: '每股净资产' }).locator('.dw-value').textContent(), '49.60');

        await dw.getByTitle('刷新财务与估值数据').click();
        await until('a forced refresh', () => asked('300750.SZ') === 2);
      },
    );
  });
});

describe('replay bar and footer', () => {
  it('picks a start point, offers range presets and the strategy tester switch', async () => {
    await withShell({}, async ({ page, store }) => {
      await store(() => window.__quorvelStore.getState().startReplaySelect());
      const bar = page.getByTestId('replay-bar');
      await bar.getByText('K 线回放选点：请在图表中点击任意历史 K 线作为回放起点').waitFor();
      await bar.getByRole('button', { name: '取消选点 (Esc)' }).click();
      await bar.waitFor({ state: 'detached' });

      const footer = page.getByTestId('bottom-bar');
      assert.deepEqual(await footer.locator('.footer-button').allTextContents(), [
        '1天',
        '5天',
        '1个月',
        '3个月',
        '6个月',
        'YTD',
        '1年',
        '5年',
        '全部',
        '',
        '策略测试器',
      ]);
      await footer.getByRole('button', { name: 'YTD' }).click();
      assert.deepEqual(await store(() => window.__quorvelStore.getState().rangeRequest), { preset: 'YTD', nonce: 1 });
      await footer.getByTitle('跳转至指定日期').click();
      assert.deepEqual(await store(() => window.__quorvelStore.getState().rangeRequest), { preset: 'ALL', nonce: 2 });
      assert.match(await footer.locator('.footer-clock').textContent(), /^\d\d:\d\d:\d\d UTC\+8$/);
      await footer.getByRole('button', { name: '策略测试器' }).click();
      assert.equal(await store(() => window.__quorvelStore.getState().showStrategyTester), true);
      assert.equal(await footer.getByRole('button', { name: '策略测试器' }).getAttribute('aria-pressed'), 'true');
    });
  });
});

describe('objects tab', () => {
  it('lists drawings, built-in indicators and Pine overlays and acts on them through the store', async () => {
    await withShell({}, async ({ page, host, store }) => {
      await store(() => {
        const s = window.__quorvelStore.getState();
        s.addDrawing(
          'trend_line',
          [
            { time: 1_700_006_400, price: 100 },
            { time: 1_700_092_800, price: 101 },
          ],
          { color: '#f59e0b' },
        );
        s.addDrawing('rectangle', [
          { time: 1_700_006_400, price: 99 },
          { time: 1_700_092_800, price: 102 },
        ]);
        s.addBuiltInIndicator('BOLL');
        s.mountPineScript('我的脚本', '//@version=5\nindicator("我的脚本")\nplot(close)', null);
      });
      await openTab(page, '对象树');
      const tab = page.getByTestId('objects-tab');
      assert.equal(await tab.locator('.panel-subtitle').textContent(), '2 线 · 2 指标');
      const drawings = tab.locator('.object-row[data-drawing]');
      assert.equal(await drawings.count(), 2);
      assert.equal(
        await drawings
          .first()
          .locator('.object-dot')
          .evaluate((e) => getComputedStyle(e).backgroundColor),
        'rgb(245, 158, 11)',
      );
      await drawings.first().click();
      const firstId = await drawings.first().getAttribute('data-drawing');
      assert.equal(await store(() => window.__quorvelStore.getState().selectedDrawingId), firstId);
      await drawings.nth(1).getByTitle('隐藏').click();
      await drawings.nth(1).getByTitle('显示').waitFor();
      await drawings.nth(1).getByTitle('锁定').click();
      assert.deepEqual(await store(() => window.__quorvelStore.getState().drawings.map((d) => [d.visible, d.locked])), [
        [true, false],
        [false, true],
      ]);
      assert.equal(await store(() => window.__quorvelStore.getState().selectedDrawingId), firstId, 'buttons do not select');
      await drawings.first().getByTitle('删除').click();
      await until('the delete', () => host.callsOf('delete_drawing').length === 1);

      const boll = tab.locator('.object-row[data-indicator]');
      await boll.getByTitle('隐藏指标').click();
      assert.equal(await boll.locator('.object-name').evaluate((e) => getComputedStyle(e).textDecorationLine), 'line-through');
      await boll.getByTitle('原始码').click();
      const draft = await store(() => window.__quorvelStore.getState().pineEditorDraft);
      const bollName = await store(() => window.__quorvelStore.getState().indicators[0].name);
      assert.equal(draft.id, null);
      assert.equal(draft.name, `${bollName} (自定义)`);
      assert.match(draft.code, /^\/\/@version=5/);
      assert.equal(await store(() => window.__quorvelStore.getState().showPineDrawer), true);
      await boll.getByTitle('设置指标参数').click();
      assert.match(await store(() => window.__quorvelStore.getState().editingIndicatorId), /^ind_BOLL_/);
      // The parameter dialog opened over the panel; Escape closes it.
      await page.locator('.ind-settings').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('.ind-settings').waitFor({ state: 'detached' });
      await boll.getByTitle('移除指标').click();
      const pine = tab.locator('.object-row[data-overlay]');
      assert.equal(await pine.locator('.object-name').textContent(), '我的脚本');
      await pine.getByTitle('移除指标').click();
      await tab.getByText('暂无指标，点击顶部「指标」添加').waitFor();
    });
  });
});

describe('notes tab', () => {
  it('a note typed for one instrument is never saved to the next one', async () => {
    await withShell(
      {
        setup: (host) => {
          const db = withRecords(host);
          db.notes.set('600519.SH', { symbol: '600519.SH', content: '茅台笔记', updated_at: 1_718_000_000_000 });
        },
      },
      async ({ page, host, store }) => {
        await openTab(page, '个股笔记');
        const area = page.getByLabel('个股笔记');
        assert.equal(
          await area.getAttribute('placeholder'),
          '记录 宁德时代 (300750) 的基本面逻辑、关键支撑阻力位或复盘总结...\n\n自动持久化到本地 SQLite 数据库。',
        );
        await area.fill('只属于宁德时代');
        await store(() =>
          window.__quorvelStore
            .getState()
            .setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' }),
        );
        await page.getByText('笔记 · 贵州茅台').waitFor();
        await until("the next instrument's note", async () => (await area.inputValue()) === '茅台笔记');
        await page.getByTestId('notes-tab').locator('.panel-title').click();
        assert.equal(host.callsOf('save_symbol_note').length, 0);

        await area.fill('茅台笔记，已更新');
        await page.getByTestId('notes-tab').getByRole('button', { name: '保存' }).click();
        await page.getByTestId('notes-tab').getByRole('button', { name: '已保存' }).waitFor();
        const [saved] = host.callsOf('save_symbol_note');
        assert.deepEqual([saved.note.symbol, saved.note.content], ['600519.SH', '茅台笔记，已更新']);
        await page.getByTestId('notes-tab').getByRole('button', { name: '保存' }).waitFor({ timeout: 3000 });
      },
    );
  });
});
