// The page against the real back end in browser mode: every outside service and the
// updater point at a closed loopback port, the data directory is temporary. Each test
// opens a fresh page in one browser context (the session cookie stays) and fails when the
// page throws, breaks its content-security policy or reaches anything but the binary.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { answerTo, suiteSession, until } from './quorvel.mjs';

const title = 'Quorvel · 行情分析终端';
const closed = 'http://127.0.0.1:9';
const providers = ['tickflow', 'tencent', 'yahoo', 'fuyao', 'sina_cn_minute', 'binance', 'okx', 'sina_global'];
const labels = ['TickFlow 历史', '腾讯行情', 'Yahoo 全球', '同花顺扶摇', '新浪分钟线', 'Binance 加密', 'OKX 备源', '新浪国际'];

const session = suiteSession({ QUORVEL_TEST_EVENTS: '1' });
const withPage = (body) => session.withPage(body);

async function openSettings(page) {
  await page.evaluate(() => window.__quorvelStore.getState().setShowSettingsModal(true));
  const dialog = page.getByTestId('settings-modal');
  await dialog.waitFor();
  return dialog;
}

describe('the page on the real back end', () => {
  it('renders the shell under its content-security policy', async () => {
    await withPage(async ({ page, frames, response }) => {
      assert.equal(response.status(), 200);
      assert.match((await response.allHeaders())['content-security-policy'] ?? '', /default-src 'self'/);
      assert.equal(await page.title(), title);
      assert.ok(await page.locator('#root > *').count() > 0, 'the app root mounted');
      await until('start-up calls answered', () => answerTo(frames, 'get_config'));
    });
  });

  it('saves theme, colour scheme, webhook and API key in the back end and shows them after a reload', async () => {
    const key = 'fy-live-0123456789abcdefghijklmnopqrstuv';
    const webhook = `${closed}/hook/abc`;
    await withPage(async ({ page }) => {
      const dialog = await openSettings(page);
      assert.equal(await dialog.getByRole('button', { name: '深色' }).getAttribute('aria-pressed'), 'false');
      await dialog.getByRole('button', { name: '深色' }).click();
      await dialog.getByRole('button', { name: '红涨绿跌' }).click();
      await dialog.getByLabel('Webhook 地址').fill(`  ${webhook}  `);
      await dialog.getByRole('button', { name: '保存', exact: true }).click();
      await dialog.getByText('Webhook 地址已保存').waitFor();
      await dialog.getByLabel('API Key').fill(` ${key} `);
      await dialog.getByRole('button', { name: '保存并刷新行情' }).click();
      await dialog.waitFor({ state: 'detached' });
      // Nothing kept in the page's own storage can stand in for the back end's.
      await page.evaluate(() => { localStorage.clear(); sessionStorage.clear(); });
    });

    await withPage(async ({ page }) => {
      await until('the stored dark theme', () => page.evaluate(() => document.documentElement.classList.contains('dark')));
      const dialog = await openSettings(page);
      assert.equal(await dialog.getByTestId('api-key-state').textContent(), `已保存: ${key.slice(0, 4)}••••${key.slice(-4)}`);
      assert.equal(await dialog.getByLabel('API Key').inputValue(), '');
      assert.equal(await dialog.getByLabel('Webhook 地址').inputValue(), webhook);
      assert.equal(await dialog.getByRole('button', { name: '深色' }).getAttribute('aria-pressed'), 'true');
      assert.equal(await dialog.getByRole('button', { name: '红涨绿跌' }).getAttribute('aria-pressed'), 'true');
      const secret = key.slice(4, -4);
      assert.equal((await page.content()).includes(secret), false, 'the key is not in the DOM');
      assert.equal((await page.evaluate(() => document.body.innerText)).includes(secret), false, 'the key is not in the text');
      const config = await page.evaluate(() => window.__quorvelBridge.invoke('get_config', {}));
      assert.equal(JSON.stringify(config).includes(secret), false, 'the back end never sends the key');
      assert.equal(config.has_api_key, true);
    });
  });

  it('lists the eight providers and resets their health', async () => {
    await withPage(async ({ page, frames }) => {
      await openSettings(page);
      const rows = page.getByTestId('provider-health').locator('.health-row');
      await rows.nth(7).waitFor();
      // The eight come first; the chart's offline candle request may have added scoped
      // rows ("tencent:cn", ...) after them.
      const first8 = (list) => list.slice(0, 8);
      assert.deepEqual(first8(await rows.evaluateAll((els) => els.map((e) => e.dataset.provider))), providers);
      assert.deepEqual(first8(await rows.locator('.health-label').allTextContents()), labels);
      assert.deepEqual(first8(await rows.locator('.health-right').allTextContents()), providers.map(() => '待命'));
      assert.equal(await rows.first().getAttribute('title'), 'TickFlow 历史 运行正常');

      const sentBefore = frames.sent.length;
      const reset = page.getByRole('button', { name: '重置熔断' });
      await reset.click();
      const answer = await until('the reset answer', () => answerTo(frames, 'reset_provider_health', sentBefore));
      assert.equal(answer.ok, true, JSON.stringify(answer));
      assert.deepEqual(answer.value.map((h) => h.provider), providers);
      assert.ok(answer.value.every((h) => h.available && h.consecutive_failures === 0), JSON.stringify(answer.value));
      await until('the buttons enabled again', () => reset.isEnabled());
      assert.deepEqual(first8(await rows.locator('.health-label').allTextContents()), labels);
    });
  });

  it('shows alerts pushed by the back end as text toasts', async () => {
    const hostile = '<img src=x onerror="window.__injected=1">茅台';
    const alert = (i, name) => ({
      id: `toast_alt_${i}_1700000000000`, alert_id: `alt_${i}`, symbol: '600519.SH', name,
      message: `贵州茅台 最新价 1688.00 上穿 ${1600 + i}.00`, timestamp: 1_700_000_000_000 + i,
    });
    await withPage(async ({ page }) => {
      const payload = { triggered: [alert(1, hostile), alert(2, '<b>粗体</b>')], alerts: [] };
      await page.evaluate((p) => window.__quorvelBridge.invoke('plugin:test|emit', { event: 'alerts-triggered', payload: p }), payload);
      const toasts = page.getByTestId('alert-toast');
      await toasts.nth(1).waitFor();
      assert.equal(await toasts.count(), 2);
      assert.deepEqual(await toasts.locator('.alert-toast-title').allTextContents(),
        [`价格警报触发 · ${hostile} (600519)`, '价格警报触发 · <b>粗体</b> (600519)']);
      assert.deepEqual(await toasts.locator('.alert-toast-message').allTextContents(), [payload.triggered[0].message, payload.triggered[1].message]);
      assert.equal(await page.locator('.alert-toasts img, .alert-toasts b').count(), 0);
      assert.equal(await page.evaluate(() => window.__injected), undefined);
      assert.equal(await page.title(), title);
    });
  });
});
