// Screenshots of every panel in both themes and in the narrow layout, for looking at
// (tests/browser/output/panels-*.png). The checks only make sure each screen is there.
import { describe, it } from 'node:test';
import { join } from 'node:path';
import { OUTPUT, until, withShell } from './harness.mjs';
import { bars } from './fakeHost.mjs';
import { withRecords } from './panelHost.mjs';

const now = 1_718_000_000_000;
// A 2 x 2 PNG standing in for the community QR image.
const QR_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADklEQVR4nGNgYGD4z8AAAAQEAf8G3QUAAAAASUVORK5CYII=', 'base64');
const alerts = [
  {
    id: 'alt_3',
    symbol: '300750.SZ',
    name: '宁德时代',
    condition: 'price_above',
    threshold: 220,
    note: '突破前高',
    enabled: true,
    triggered_at: null,
    created_at: now,
  },
  {
    id: 'alt_2',
    symbol: '600519.SH',
    name: '贵州茅台',
    condition: 'pct_below',
    threshold: -3.5,
    note: '',
    enabled: false,
    triggered_at: now - 3600_000,
    created_at: now - 1,
  },
  {
    id: 'alt_1',
    symbol: '000001.SZ',
    name: '平安银行',
    condition: 'price_below',
    threshold: 10.2,
    note: '<b>不是粗体</b>',
    enabled: true,
    triggered_at: null,
    created_at: now - 2,
  },
];

function setup(host) {
  const db = withRecords(host);
  db.alerts.push(...alerts);
  db.positions.set('600519.SH', { symbol: '600519.SH', cost_price: 1500, quantity: 100, note: '底仓', updated_at: 1 });
  db.positions.set('300750.SZ', { symbol: '300750.SZ', cost_price: 180.5, quantity: 0, note: '', updated_at: 1 });
  db.notes.set('300750.SZ', { symbol: '300750.SZ', content: '储能业务放量，关注 200 元支撑。\n季报前减仓一半。', updated_at: now });
  host.on('get_candles', (a) => ({ ...a, source: 'tencent', live_merged: false, note: null, candles: bars(900, a.thscode === '300750.SZ' ? 180 : 60) }));
}

const shot = (page, name, target = page) => target.screenshot({ path: join(OUTPUT, `panels-${name}.png`) });

describe('panel screens', () => {
  it('desktop, both themes', async () => {
    await withShell({ setup }, async ({ page, store }) => {
      const panel = page.getByTestId('right-panel');
      const tab = (label) => page.getByTestId('right-rail').getByTitle(label, { exact: true }).click();
      await page.evaluate(() => localStorage.setItem('quorvel_watchlist_flags_v1', JSON.stringify({ '600519.SH': '#f23645', '00700.HK': '#2962ff' })));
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
        s.addDrawing('fib_retracement', [
          { time: 1_700_006_400, price: 99 },
          { time: 1_700_092_800, price: 102 },
        ]);
        s.addBuiltInIndicator('MACD');
        s.addBuiltInIndicator('BOLL');
        s.toggleIndicator(window.__quorvelStore.getState().indicators[1].id);
        s.mountPineScript('趋势强度', '//@version=5\nindicator("趋势强度")\nplot(close)', null);
      });
      for (const theme of ['light', 'dark']) {
        await store((t) => window.__quorvelStore.getState().setTheme(t), theme);
        await tab('价格警报');
        await tab('自选表');
        await page.locator('.wl-row[data-code="600519.SH"] .wl-position').waitFor();
        await shot(page, `${theme}-watchlist`);
        await page.getByTitle('切换或新建自选表').click();
        await shot(page, `${theme}-group-menu`, panel);
        await page.keyboard.press('Escape');
        await page.locator('.wl-row[data-code="000001.SZ"]').click({ button: 'right', position: { x: 60, y: 12 } });
        await shot(page, `${theme}-row-menu`);
        await page.getByRole('menuitem', { name: '录入持仓成本...' }).click();
        await shot(page, `${theme}-position-dialog`);
        await page.getByRole('button', { name: '取消', exact: true }).click();
        await page.locator('.wl-row[data-code="300750.SZ"]').getByTitle('打颜色标签').click();
        await shot(page, `${theme}-flag-picker`, panel);
        await page.keyboard.press('Escape');
        await page.getByTitle('批量添加自选股（自动提取 6 位代码并去重）').click();
        await page.getByLabel('粘贴的文字').fill('601058.SH 赛轮轮胎\n600519 紫金矿业 601899\n0700.hk 600519.SH');
        await shot(page, `${theme}-batch-import`);
        await page.getByTestId('batch-import').getByTitle('关闭').click();

        await tab('价格警报');
        await page.getByTestId('alert-list').locator('.alert-row').nth(2).waitFor();
        await shot(page, `${theme}-alerts`, panel);
        await tab('对象树');
        await shot(page, `${theme}-objects`, panel);
        await tab('数据窗口');
        await page.getByTestId('valuation-band').locator('.band-readout').waitFor();
        const band = page.getByTestId('valuation-band').locator('.band-chart');
        const box = await band.boundingBox();
        await page.mouse.move(box.x + box.width * 0.4, box.y + 40);
        await shot(page, `${theme}-data-quote`, panel);
        await page.getByRole('tab', { name: '财务指标' }).click();
        await shot(page, `${theme}-data-indicators`, panel);
        await page.getByRole('tab', { name: '三大报表' }).click();
        await shot(page, `${theme}-data-statements`, panel);
        await page.getByRole('tab', { name: '行情与估值' }).click();
        await tab('个股笔记');
        await page.getByLabel('个股笔记').waitFor();
        await shot(page, `${theme}-notes`, panel);

        await store(() => window.__quorvelStore.getState().enterReplayAtIndex(700));
        await page.getByTestId('replay-bar').waitFor();
        await store(() => window.__quorvelStore.getState().setSplitLayout('4'));
        await page.locator('[data-testid="mini-chart"][data-bars="900"]').nth(2).waitFor();
        await shot(page, `${theme}-split-replay`);
        await store(() => {
          const s = window.__quorvelStore.getState();
          s.exitReplay();
          s.setSplitLayout('1');
          s.startReplaySelect();
        });
        await shot(page, `${theme}-replay-select`, page.getByTestId('replay-bar'));
        await store(() => window.__quorvelStore.getState().exitReplay());
        // The community dialog from the rail, its image served here instead of the maker's site.
        await page.route('https://www.quorvel.example/**', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: QR_PNG }));
        await page.getByTestId('right-rail').getByTitle('交流群').click();
        await page.getByRole('dialog', { name: 'Quorvel 交流群' }).locator('img[alt="Quorvel 交流群二维码"]').waitFor({ state: 'visible' });
        await shot(page, `${theme}-community`);
        await page.getByRole('dialog', { name: 'Quorvel 交流群' }).getByTitle('关闭').click();
        // Closing the open tab leaves the rail.
        await tab('个股笔记');
        await until('the closed panel', async () => (await page.locator('.rp-content').count()) === 0);
        await shot(page, `${theme}-rail-only`);
        await tab('自选表');
      }
    });
  });

  it('narrow layout, both themes', async () => {
    await withShell({ width: 390, height: 844, setup }, async ({ page, store }) => {
      for (const theme of ['light', 'dark']) {
        await store((t) => window.__quorvelStore.getState().setTheme(t), theme);
        const bar = page.getByTestId('mobile-tab-bar');
        await bar.getByRole('button', { name: '自选' }).click();
        await page.locator('.wl-row').nth(3).waitFor();
        await shot(page, `${theme}-narrow-watchlist`);
        await bar.getByRole('button', { name: '警报' }).click();
        await page.getByTestId('alert-list').locator('.alert-row').first().waitFor();
        await shot(page, `${theme}-narrow-alerts`);
        await bar.getByRole('button', { name: '警报' }).click();
        await until('the chart again', async () => (await page.getByTestId('right-panel').count()) === 0);
        await shot(page, `${theme}-narrow-chart`);
      }
    });
  });
});
