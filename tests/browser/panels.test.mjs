// The side panels on the real back end: watchlist groups, flags and positions, alerts,
// notes, the panel width and split panes, stored by the binary in a temporary data
// directory. Paths that need quotes, candles or fundamentals from the providers are tested
// against the page's fake host (frontend/tests/browser).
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
      await dialog.getByLabel('持仓成本价 *').fill('0');
      await dialog.getByRole('button', { name: '保存' }).click();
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
      await tab.getByRole('button', { name: '+ 添加本地警报' }).press('Enter');
      assert.equal(sentCount(frames, 'upsert_alert'), 0);
      await tab.getByText('暂无价格警报').waitFor();
      assert.deepEqual(await invoke(page, 'get_alerts'), []);

      await threshold.fill('');
      await tab.getByRole('button', { name: '+ 添加本地警报' }).click();
      assert.equal(sentCount(frames, 'upsert_alert'), 0, 'an empty threshold is refused');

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
    const width = (page) => page.locator('.rp-content').evaluate((el) => el.getBoundingClientRect().width);
    await withPage(async ({ page }) => {
      await page.evaluate(() => localStorage.setItem('tamsek_right_panel_width', '900'));
    });
    await withPage(async ({ page }) => {
      await page.locator('.rp-content').waitFor();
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
      await page.locator('.rp-content').waitFor();
      assert.equal(await width(page), 300);
      // Choosing the open tab closes the content; the rail stays.
      await openTab(page, '自选表');
      await until('the closed content', async () => (await page.locator('.rp-content').count()) === 0);
      assert.equal(await page.getByTestId('right-rail').isVisible(), true);
    });
  });

  it('shows what the back end answers for fundamentals, an error text as the note', async () => {
    await withPage(async ({ page, frames }) => {
      await openTab(page, '数据窗口');
      const answer = await until('the fundamentals answer', () => answerTo(frames, 'get_fundamental_overview'));
      const note = answer.ok ? answer.value.note : answer.error;
      assert.ok(note, JSON.stringify(answer));
      await page.getByTestId('data-window').getByText(note, { exact: true }).waitFor();
    });
  });

  it('a four-pane split shows four panes', async () => {
    await withPage(async ({ page }) => {
      await page.evaluate(() => window.__quorvelStore.getState().setSplitLayout('4'));
      await page.getByTestId('mini-chart').nth(2).waitFor();
      assert.equal(await page.locator('.pane-cell').count(), 4);
      assert.equal(await page.locator('.pane-cell.pane-active').count(), 1);
      const list = (await invoke(page, 'get_watchlist')).map((w) => w.thscode);
      const active = await page.evaluate(() => window.__quorvelStore.getState().activeSymbol.thscode);
      assert.deepEqual(
        await page.getByTestId('mini-chart').evaluateAll((els) => els.map((e) => e.dataset.symbol)),
        list.filter((c) => c !== active).slice(0, 3),
      );
      await page.getByTestId('mini-chart').nth(1).locator('.mini-title').click();
      await page.locator('.pane-cell.pane-active[data-pane="2"]').waitFor();
    });
  });
});
