// The side panels on the real back end: watchlist groups, flags and positions, alerts,
// notes, the panel width, the data window, replay and split panes with their small charts,
// stored by the binary in a temporary data directory; the bars are the back end's demo
// series, the indicators its own. Paths that need filled-in fundamentals or quotes from the
// providers are tested against the page's fake host (frontend/tests/browser).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerTo, suiteSession, until } from './quorvel.mjs';

const session = suiteSession({ QUORVEL_TEST_EVENTS: '1' });
const withPage = (body) => session.withPage(body);

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__quorvelBridge.invoke(c, a), [cmd, args]);
const rowCodes = (page) => page.locator('[data-testid="watchlist-rows"] .wl-row').evaluateAll((rows) => rows.map((r) => r.dataset.code));
const sentCount = (frames, cmd) => frames.sent.filter((f) => f.cmd === cmd).length;
const openTab = (page, label) => page.getByTestId('right-rail').getByTitle(label, { exact: true }).click();
const storedJson = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);

// The page's own first candle answer (the demo series offline), once drawn.
async function demoBars(page, frames) {
  const answer = await until('the first candle answer', () => answerTo(frames, 'get_candles'));
  assert.equal(answer.value.source, 'demo');
  await page.locator(`[data-testid="chart"][data-bars="${answer.value.candles.length}"]`).waitFor();
  await until('the drawn bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, answer.value.candles.length));
  return answer.value.candles;
}

// Opens an instrument through the search dialog.
async function chooseBySearch(page, code) {
  await page.getByTestId('toolbar-symbol').click();
  const field = page.getByTestId('symbol-search').getByLabel('搜索标的');
  await until('the focused field', () => field.evaluate((el) => el === document.activeElement));
  await field.fill(code);
  await field.press('Enter');
  await page.getByTestId('symbol-search').waitFor({ state: 'detached' });
}

async function watchlistShown(page) {
  const rows = page.locator('[data-testid="watchlist-rows"] .wl-row');
  await rows.first().waitFor();
  return rows;
}

async function rowMenu(page, code, item) {
  await page.locator(`.wl-row[data-code="${code}"]`).click({ button: 'right' });
  await page.getByTestId('row-menu').getByRole('menuitem', { name: item, exact: true }).click();
}

async function newGroup(page, name) {
  await page.getByTitle('切换或新建自选表').click();
  await page.getByLabel('新建自选表名称').fill(name);
  await page.getByRole('button', { name: '创建' }).click();
}

async function chooseGroup(page, id) {
  await page.getByTitle('切换或新建自选表').click();
  await page.getByTestId('group-menu').locator(`.group-row[data-group="${id}"]`).click();
}

describe('watchlist on the real back end', () => {
  it('keeps groups and flags over a reload; flags of codes no longer watched are dropped', async () => {
    let seeded;
    await withPage(async ({ page, frames }) => {
      await page.evaluate(() => localStorage.clear());
      seeded = (await invoke(page, 'get_watchlist')).map((w) => w.thscode);
      assert.equal(seeded.length, 8);
      await page.reload();
      await until('the seeded rows', async () => (await rowCodes(page)).length === 8);
      assert.deepEqual(await rowCodes(page), seeded);

      await newGroup(page, '科技');
      await chooseGroup(page, 'default');
      await rowMenu(page, seeded[1], '科技');
      await page.locator(`.wl-row[data-code="${seeded[2]}"]`).getByTitle('打颜色标签').click();
      await page.getByTestId('flag-picker').getByTitle('标记为紫色').click();
      await page.locator(`.wl-row[data-code="${seeded[3]}"]`).getByTitle('打颜色标签').click();
      await page.getByTestId('flag-picker').getByTitle('标记为青色').click();
      await chooseGroup(page, (await storedJson(page, 'quorvel_watchlists_v1')).groups[1].id);
      assert.deepEqual(await rowCodes(page), [seeded[1]]);
      assert.equal(sentCount(frames, 'save_watchlist'), 0, 'groups never touch the stored list');
    });

    await withPage(async ({ page, frames }) => {
      await watchlistShown(page);
      assert.equal(await page.locator('.wl-group-label').textContent(), '科技');
      assert.deepEqual(await rowCodes(page), [seeded[1]]);
      await page.getByTitle('切换或新建自选表').click();
      assert.deepEqual(await page.getByTestId('group-menu').locator('.group-row').allTextContents(), ['自选表(7)', '科技(1)']);
      await page.getByTestId('group-menu').locator('.group-row[data-group="default"]').click();
      assert.deepEqual(await rowCodes(page), seeded.filter((c) => c !== seeded[1]));
      const fill = (code) => page.locator(`.wl-row[data-code="${code}"] .wl-flag path`).getAttribute('fill');
      assert.equal(await fill(seeded[2]), '#a855f7');
      assert.equal(await fill(seeded[3]), '#06b6d4');
      await page.getByTitle('仅看紫色标签').click();
      assert.deepEqual(await rowCodes(page), [seeded[2]]);
      await page.locator('.wl-filter-all').click();

      // Only one group holds it, so it leaves the stored list, and its flag goes with it.
      await rowMenu(page, seeded[2], '从当前自选表删除');
      const answer = await until('the saved list', () => answerTo(frames, 'save_watchlist'));
      assert.equal(answer.ok, true, JSON.stringify(answer));
      assert.deepEqual(answer.value.map((w) => w.thscode), seeded.filter((c) => c !== seeded[2]));
      await until('the pruned flag', async () => !(seeded[2] in (await storedJson(page, 'quorvel_watchlist_flags_v1'))));
      assert.deepEqual(await storedJson(page, 'quorvel_watchlist_flags_v1'), { [seeded[3]]: '#06b6d4' });
    });

    await withPage(async ({ page }) => {
      await watchlistShown(page);
      assert.equal((await invoke(page, 'get_watchlist')).length, 7);
      assert.deepEqual(await storedJson(page, 'quorvel_watchlist_flags_v1'), { [seeded[3]]: '#06b6d4' });
    });
  });

  it('deleting the active group moves its codes to the first group, which becomes active', async () => {
    await withPage(async ({ page, frames }) => {
      await page.evaluate(() => localStorage.clear());
      await page.reload();
      await until('the rows', async () => (await rowCodes(page)).length > 3);
      const flat = await rowCodes(page);
      await newGroup(page, '消费');
      const id = (await storedJson(page, 'quorvel_watchlists_v1')).activeId;
      await chooseGroup(page, 'default');
      await rowMenu(page, flat[0], '消费');
      await rowMenu(page, flat[2], '消费');
      await chooseGroup(page, id);
      assert.deepEqual(await rowCodes(page), [flat[0], flat[2]]);

      await page.getByTitle('切换或新建自选表').click();
      const row = page.getByTestId('group-menu').locator(`.group-row[data-group="${id}"]`);
      await row.hover();
      await row.getByTitle('删除自选表').click();
      assert.equal(await page.locator('.wl-group-label').textContent(), '自选表');
      assert.deepEqual(await rowCodes(page), [...flat.filter((c) => c !== flat[0] && c !== flat[2]), flat[0], flat[2]]);
      assert.deepEqual(await storedJson(page, 'quorvel_watchlists_v1'), {
        activeId: 'default',
        groups: [{ id: 'default', name: '自选表', codes: await rowCodes(page) }],
      });
      assert.equal(sentCount(frames, 'save_watchlist'), 0, 'the stored list is not changed');
      assert.deepEqual((await invoke(page, 'get_watchlist')).map((w) => w.thscode), flat);
    });
  });

  it('refuses a position cost of 0 and keeps a valid one', async () => {
    await withPage(async ({ page, frames }) => {
      const [code] = await rowCodes(await watchlistShown(page).then(() => page));
      await rowMenu(page, code, '录入持仓成本...');
      const dialog = page.getByTestId('position-dialog');
      // The page's own messages, never the browser's (its checks are off).
      assert.equal(await dialog.evaluate((form) => form.noValidate), true);
      await dialog.getByLabel('持仓成本价 *').fill('');
      await dialog.getByRole('button', { name: '保存' }).click();
      assert.equal(await dialog.getByRole('alert').textContent(), '请输入持仓成本价');
      await dialog.getByLabel('持仓成本价 *').fill('12.5');
      await dialog.getByLabel('持仓股数（可选，用于计算浮盈金额）').fill('1.5');
      await dialog.getByRole('button', { name: '保存' }).click();
      assert.equal(await dialog.getByRole('alert').textContent(), '持仓股数必须是整数');
      await dialog.getByLabel('持仓股数（可选，用于计算浮盈金额）').fill('');
      await dialog.getByLabel('持仓成本价 *').fill('0');
      await dialog.getByRole('button', { name: '保存' }).click();
      assert.equal(await dialog.getByRole('alert').textContent(), '持仓成本价必须大于 0');
      assert.equal(await dialog.isVisible(), true, 'the dialog stays open');
      assert.equal(sentCount(frames, 'upsert_position'), 0);
      assert.deepEqual(await invoke(page, 'get_positions'), []);
      assert.equal(await page.locator(`.wl-row[data-code="${code}"] .wl-position`).count(), 0);

      await dialog.getByLabel('持仓成本价 *').fill('12.5');
      await dialog.getByLabel('持仓股数（可选，用于计算浮盈金额）').fill('300');
      await dialog.getByLabel('备注（可选）').fill('底仓');
      await dialog.getByRole('button', { name: '保存' }).click();
      await dialog.waitFor({ state: 'detached' });
      await until('the stored position', async () => (await invoke(page, 'get_positions')).length === 1);
      const [stored] = await invoke(page, 'get_positions');
      assert.deepEqual({ ...stored, updated_at: 0 }, { symbol: code, cost_price: 12.5, quantity: 300, note: '底仓', updated_at: 0 });
      assert.equal(await page.locator(`.wl-row[data-code="${code}"] .wl-cost`).textContent(), '持仓 12.50 × 300');

      await rowMenu(page, code, '编辑持仓成本...');
      assert.equal(await dialog.getByLabel('持仓成本价 *').inputValue(), '12.5');
      await dialog.getByRole('button', { name: '清除持仓' }).click();
      await until('the cleared position', async () => (await invoke(page, 'get_positions')).length === 0);
    });
  });
});

describe('right panel on the real back end', () => {
  it('saves an alert at 12.34, refuses 12.345, pauses and resumes it; resuming clears the fired tag', async () => {
    await withPage(async ({ page, frames }) => {
      await openTab(page, '价格警报');
      const tab = page.getByTestId('alerts-tab');
      const threshold = tab.getByLabel('警报阈值');
      await threshold.fill('12.345');
      await tab.getByRole('button', { name: '+ 添加本地警报' }).click();
      assert.equal(await threshold.evaluate((el) => el.validity.stepMismatch), true);
      assert.equal(await tab.locator('form').evaluate((form) => form.noValidate), true, 'no browser bubble');
      assert.equal(await tab.getByRole('alert').textContent(), '警报阈值须为 0.01 的整数倍');
      assert.equal(await threshold.getAttribute('aria-invalid'), 'true');
      await page.screenshot({ path: `${process.env.QUORVEL_SHOTS ?? '/tmp'}/alert-form-problem.png` });
      await tab.getByRole('button', { name: '+ 添加本地警报' }).press('Enter');
      assert.equal(sentCount(frames, 'upsert_alert'), 0);
      await tab.getByText('暂无价格警报').waitFor();
      assert.deepEqual(await invoke(page, 'get_alerts'), []);

      await threshold.fill('');
      await tab.getByRole('button', { name: '+ 添加本地警报' }).click();
      assert.equal(sentCount(frames, 'upsert_alert'), 0, 'an empty threshold is refused');
      assert.equal(await tab.getByRole('alert').textContent(), '请输入警报阈值');

      await threshold.fill('12.34');
      await tab.getByLabel('警报备注').fill('  <b>突破前高</b>  ');
      await tab.getByRole('button', { name: '+ 添加本地警报' }).click();
      const row = tab.locator('.alert-row');
      await row.waitFor();
      assert.equal(await threshold.inputValue(), '');
      assert.equal(await row.locator('.alert-rule').textContent(), '价格 ≥ 12.34');
      assert.equal(await row.locator('.alert-note').textContent(), '<b>突破前高</b>');
      assert.equal(await tab.locator('.alert-note b').count(), 0);
      assert.equal(await tab.locator('.panel-subtitle').textContent(), '1 个运行中');
      assert.equal(await page.getByTestId('right-rail').locator('.rp-badge').textContent(), '1');
      await until('the stored alert', async () => (await invoke(page, 'get_alerts')).length === 1);
      const [saved] = await invoke(page, 'get_alerts');
      assert.deepEqual(
        [saved.threshold, saved.condition, saved.enabled, saved.triggered_at, saved.note],
        [12.34, 'price_above', true, null, '<b>突破前高</b>'],
      );
      assert.match(saved.id, /^alt_\d+_[0-9a-z]{4}$/);

      // The monitor fires it: stored disabled with its time, then the event replaces the list.
      await invoke(page, 'upsert_alert', { alert: { ...saved, enabled: false, triggered_at: 1_718_000_000_000 } });
      const alerts = await invoke(page, 'get_alerts');
      await invoke(page, 'plugin:test|emit', { event: 'alerts-triggered', payload: { triggered: [], alerts } });
      await row.locator('.alert-fired', { hasText: '已触发' }).waitFor();
      assert.equal(await tab.locator('.panel-subtitle').textContent(), '0 个运行中');

      await row.getByTitle('重新启用').click();
      await row.getByTitle('暂停警报').waitFor();
      assert.equal(await row.locator('.alert-fired').count(), 0);
      await until('the re-armed alert', async () => (await invoke(page, 'get_alerts'))[0].enabled === true);
      assert.equal((await invoke(page, 'get_alerts'))[0].triggered_at, null);
      await row.getByTitle('暂停警报').click();
      await row.getByTitle('重新启用').waitFor();
      await until('the paused alert', async () => (await invoke(page, 'get_alerts'))[0].enabled === false);
      assert.equal(await row.locator('.alert-fired').count(), 0);
      await row.getByTitle('删除警报').click();
      await until('the deleted alert', async () => (await invoke(page, 'get_alerts')).length === 0);
    });
  });

  it('saves a note on blur only when it changed', async () => {
    await withPage(async ({ page, frames }) => {
      await openTab(page, '个股笔记');
      const area = page.getByLabel('个股笔记');
      await area.click();
      await page.getByTestId('notes-tab').locator('.panel-title').click();
      assert.equal(sentCount(frames, 'save_symbol_note'), 0, 'leaving without typing sends nothing');
      await area.click();
      await area.pressSequentially('支撑 200');
      await page.getByTestId('notes-tab').locator('.panel-title').click();
      await until('one save', () => sentCount(frames, 'save_symbol_note') === 1);
      await page.getByTestId('notes-tab').getByText(/^上次保存：/).waitFor();
      await area.click();
      await page.getByTestId('notes-tab').locator('.panel-title').click();
      assert.equal(sentCount(frames, 'save_symbol_note'), 1);
    });
    await withPage(async ({ page }) => {
      const symbol = await page.evaluate(() => window.__quorvelStore.getState().activeSymbol.thscode);
      assert.equal((await invoke(page, 'get_symbol_note', { symbol })).content, '支撑 200');
      await openTab(page, '个股笔记');
      assert.equal(await page.getByLabel('个股笔记').inputValue(), '支撑 200');
    });
  });

  it('opens at the stored width, clamped, and stores a dragged one', async () => {
    // The panel's own content (its place before it mounts has no data-width).
    const content = (page) => page.locator('.rp-content[data-width]');
    const width = (page) => content(page).evaluate((el) => el.getBoundingClientRect().width);
    await withPage(async ({ page }) => {
      await page.evaluate(() => localStorage.setItem('tamsek_right_panel_width', '900'));
    });
    await withPage(async ({ page }) => {
      await content(page).waitFor();
      assert.equal(await width(page), 560);
      const handle = page.getByTitle('左右拖动调整面板宽度');
      const box = await handle.boundingBox();
      await page.mouse.move(box.x + 3, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(box.x + 203, box.y + 220, { steps: 4 });
      await page.mouse.up();
      assert.equal(await width(page), 360);
      assert.equal(await page.evaluate(() => localStorage.getItem('tamsek_right_panel_width')), '360');
      await handle.dblclick();
      assert.equal(await width(page), 300);
      await page.evaluate(() => localStorage.setItem('tamsek_right_panel_width', 'wide'));
    });
    await withPage(async ({ page }) => {
      await content(page).waitFor();
      assert.equal(await width(page), 300);
      // Choosing the open tab closes the content; the rail stays.
      await openTab(page, '自选表');
      await until('the closed content', async () => (await page.locator('.rp-content').count()) === 0);
      assert.equal(await page.getByTestId('right-rail').isVisible(), true);
    });
  });

  it('asks the fundamentals of an instrument once, and shows the answer\'s note or an error as the note', async () => {
    const asked = (frames, code) => frames.sent.filter((f) => f.cmd === 'get_fundamental_overview' && f.args.thscode === code).length;
    await withPage(async ({ page, frames }) => {
      await openTab(page, '数据窗口');
      const dw = page.getByTestId('data-window');
      const answer = await until('the fundamentals answer', () => answerTo(frames, 'get_fundamental_overview'));
      assert.equal(answer.ok, true, JSON.stringify(answer));
      assert.equal(answer.value.note, '未配置同花顺扶摇 API Key，请在右上角设置中填写以加载财务与估值数据');
      await dw.getByText(answer.value.note, { exact: true }).waitFor();
      await chooseBySearch(page, '600519');
      await dw.locator('.dw-symbol-name', { hasText: '贵州茅台' }).waitFor();
      await until('the second instrument asked', () => asked(frames, '600519.SH') === 1);
      await chooseBySearch(page, '300750');
      await dw.locator('.dw-symbol-name', { hasText: '宁德时代' }).waitFor();
      await dw.getByText(answer.value.note, { exact: true }).waitFor();
      await page.waitForTimeout(200);
      assert.equal(asked(frames, '300750.SZ'), 1, 'an instrument seen before is not asked again');
      // With a key and the service out of reach, the answer names what failed.
      await invoke(page, 'save_api_key', { apiKey: 'fy-test-0123456789abcdef' });
    });
    try {
      await withPage(async ({ page, frames }) => {
        await openTab(page, '数据窗口');
        const answer = await until('the fundamentals answer', () => answerTo(frames, 'get_fundamental_overview'));
        assert.equal(answer.ok, true, JSON.stringify(answer));
        assert.match(answer.value.note, /^估值: .+；/);
        await page.getByTestId('data-window').getByText(answer.value.note, { exact: true }).waitFor();
      });
    } finally {
      await withPage(({ page }) => invoke(page, 'save_api_key', { apiKey: '' }));
    }
  });
});

describe('replay on the real back end', () => {
  it('+1 three times advances the cut and recomputes; at 10x the replay stops at the last bar', async () => {
    await withPage(async ({ page, frames }) => {
      const bars = await demoBars(page, frames);
      const n = bars.length;
      await page.evaluate(() => window.__quorvelStore.getState().addBuiltInIndicator('MA'));
      await until('the averages', () => page.evaluate(() => window.__quorvelChart.series().some((s) => s.role === 'indicator')));
      await page.evaluate((i) => window.__quorvelStore.getState().enterReplayAtIndex(i), n - 20);
      const bar = page.getByTestId('replay-bar');
      assert.match(await bar.getByTestId('replay-progress').textContent(), new RegExp(`^${n - 19}/${n} · .+ · 收 \\d+\\.\\d\\d$`));
      const cuts = () => frames.sent.filter((f) => f.cmd === 'compute_indicators').map((f) => f.args.cutoffIndex);
      // The chart ends at the cut, the averages with it.
      const endsAt = (i) => until(`the chart cut at ${i}`, () => page.evaluate((t) => {
        const s = window.__quorvelChart.series();
        return s[0].lastTime === t && s.filter((x) => x.role === 'indicator').every((x) => x.lastTime === t);
      }, bars[i].time));
      await endsAt(n - 20);
      const step = bar.getByTitle('前进 1 根 K 线');
      for (let i = 0; i < 3; i++) await step.click();
      await until('three recomputations', () => cuts().includes(n - 17));
      assert.deepEqual(cuts().filter((c) => c !== null && c > n - 20), [n - 19, n - 18, n - 17]);
      await endsAt(n - 17);
      assert.match(await bar.getByTestId('replay-progress').textContent(), new RegExp(`^${n - 16}/${n} `));
      assert.equal(await bar.getByRole('slider').inputValue(), String(n - 17));

      await bar.getByRole('button', { name: '10x' }).click();
      await page.evaluate((i) => window.__quorvelStore.getState().setReplayCutoffIndex(i), n - 8);
      await bar.getByRole('button', { name: '播放' }).click();
      await bar.getByRole('button', { name: '暂停' }).waitFor();
      await bar.getByRole('button', { name: '播放' }).waitFor({ timeout: 10000 });
      assert.equal(await page.evaluate(() => window.__quorvelStore.getState().replay.cutoffIndex), n - 1);
      assert.equal(await step.isDisabled(), true);
      assert.match(await bar.getByTestId('replay-progress').textContent(), new RegExp(`^${n}/${n} `));
      await endsAt(n - 1);
      const after = cuts().length;
      await page.waitForTimeout(300);
      assert.equal(cuts().length, after, 'no steps after the last bar');

      await bar.getByRole('button', { name: '退出回放' }).click();
      await bar.waitFor({ state: 'detached' });
      await until('the uncut recomputation', () => cuts().at(-1) === null);
    });
  });
});

describe('split panes on the real back end', () => {
  it('a four-pane split shows four charts; the small ones load their own bars and indicators', async () => {
    await withPage(async ({ page, frames }) => {
      await demoBars(page, frames);
      await page.evaluate(() => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('MACD');
        s.setSplitLayout('4');
      });
      await page.locator('.pane-cell').nth(3).waitFor();
      assert.equal(await page.locator('.pane-cell').count(), 4);
      assert.equal(await page.locator('.pane-cell.pane-active').count(), 1);
      const list = (await invoke(page, 'get_watchlist')).map((w) => w.thscode);
      const minis = page.getByTestId('mini-chart');
      await minis.nth(2).waitFor();
      const others = list.filter((c) => c !== '300750.SZ').slice(0, 3);
      assert.deepEqual(await minis.evaluateAll((els) => els.map((e) => e.dataset.symbol)), others);
      await page.locator('[data-testid="mini-chart"][data-bars="520"]').nth(2).waitFor();
      assert.equal(await minis.first().locator('canvas').count() > 0, true);
      assert.match(await minis.first().locator('.mini-title').textContent(), /^贵州茅台 \(600519\) · \d+\.\d\d$/);

      await minis.first().getByRole('button', { name: '周' }).click();
      await until('the weekly bars', () => frames.sent.some((f) => f.cmd === 'get_candles' && f.args.thscode === others[0] && f.args.timeframe === '1w'));
      await page.locator(`[data-testid="mini-chart"][data-symbol="${others[0]}"][data-timeframe="1w"]:not([data-bars="0"]):not([data-bars="520"])`).waitFor();
      assert.equal(await page.evaluate(() => window.__quorvelStore.getState().activePaneIndex), 0, 'a timeframe button does not select the pane');

      const sentBefore = frames.sent.length;
      await minis.nth(1).click({ position: { x: 120, y: 120 } });
      await page.locator(`.pane-cell.pane-active[data-pane="2"] [data-testid="chart"][data-context="${others[1]}|1d|forward"][data-bars="520"]`).waitFor();
      // The first pane is now small and keeps its indicator, computed by the back end.
      const small = page.locator('.pane-cell[data-pane="0"] [data-testid="mini-chart"]');
      assert.equal(await small.locator('.mini-badge').textContent(), '1 指标');
      await until('the small chart\'s indicators', () => frames.sent.some((f) => f.cmd === 'compute_indicators' && f.args.thscode === '300750.SZ' && f.args.cutoffIndex === null && f.args.requests[0]?.kind === 'MACD' && frames.sent.indexOf(f) >= sentBefore));
    });
  });
});
