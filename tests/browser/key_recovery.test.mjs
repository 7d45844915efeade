// A key file lost or damaged between runs: the settings dialog says the saved key must be
// entered again (not an error, not "none"), and saving a key recovers. Screenshots of the
// dialog in both themes go to $QUORVEL_SCREENSHOT_DIR when it is set.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startQuorvel, until } from './quorvel.mjs';

const hint = '已保存的 API Key 无法读取，请重新输入';

async function openPage(browser, run) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(run.url);
  await page.getByTestId('app-shell').waitFor();
  await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  return { page, problems };
}

test('a damaged key file is recovered from the settings dialog', async (t) => {
  const data = mkdtempSync(join(tmpdir(), 'quorvel-key-'));
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    rmSync(data, { recursive: true, force: true });
  });

  const first = await startQuorvel({ QUORVEL_DATA_DIR: data });
  {
    const { page } = await openPage(browser, first);
    await page.evaluate(() => window.__quorvelBridge.invoke('save_api_key', { apiKey: 'fy-old-0123456789abcdefghijklmnopqrstu' }));
    await page.close();
  }
  first.stop();
  await first.exited;
  writeFileSync(join(data, 'tamsek.sqlite3.key'), 'short');

  const second = await startQuorvel({ QUORVEL_DATA_DIR: data });
  t.after(() => second.stop());
  const { page, problems } = await openPage(browser, second);
  const config = await page.evaluate(() => window.__quorvelBridge.invoke('get_config', {}));
  assert.equal(config.has_api_key, false);
  assert.equal(config.api_key_preview, hint);

  await page.evaluate(() => window.__quorvelStore.getState().setShowSettingsModal(true));
  const dialog = page.getByTestId('settings-modal');
  await dialog.waitFor();
  const state = dialog.getByTestId('api-key-state');
  assert.equal(await state.textContent(), hint);
  assert.match(await state.getAttribute('class'), /\bwarn\b/);
  const shots = process.env.QUORVEL_SCREENSHOT_DIR;
  if (shots) await page.screenshot({ path: join(shots, 'key-hint-light.png') });
  await dialog.getByRole('button', { name: '深色' }).click();
  await until('the dark theme', () => page.evaluate(() => document.documentElement.classList.contains('dark')));
  if (shots) {
    await page.screenshot({ path: join(shots, 'key-hint-dark.png') });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(shots, 'key-hint-narrow.png') });
    await page.setViewportSize({ width: 1440, height: 900 });
  }

  const key = 'fy-new-0123456789abcdefghijklmnopqrstuv';
  await dialog.getByLabel('API Key').fill(key);
  await dialog.getByRole('button', { name: '保存并刷新行情' }).click();
  await dialog.waitFor({ state: 'detached' });
  const saved = await page.evaluate(() => window.__quorvelBridge.invoke('get_config', {}));
  assert.equal(saved.has_api_key, true);
  assert.equal(saved.api_key_preview, `${key.slice(0, 4)}••••${key.slice(-4)}`);
  assert.equal(statSync(join(data, 'tamsek.sqlite3.key')).size, 32);
  assert.equal(readdirSync(data).filter((f) => f.startsWith('tamsek.sqlite3.key.unreadable-')).length, 1, 'the damaged file is kept aside');
  assert.deepEqual(problems, []);
});
