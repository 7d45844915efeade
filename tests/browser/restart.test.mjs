// Browser mode over restarts: the port is kept when it is free, and the page's own settings
// (a watchlist group here) come back even on another port, where the browser's local
// storage starts empty.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startQuorvel, until } from './quorvel.mjs';

async function stopped(run) {
  run.app.kill('SIGTERM');
  await run.exited;
}

// A fresh browser profile on the printed address: the page with its bridge up.
async function openPage(browser, run) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const page = await context.newPage();
  await page.goto(run.url);
  await page.getByTestId('app-shell').waitFor();
  await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  return { context, page };
}

const groupNames = (page) =>
  page.evaluate(() => (JSON.parse(localStorage.getItem('quorvel_watchlists_v1') ?? '{"groups":[]}').groups ?? []).map((g) => g.name));

describe('browser mode across restarts', () => {
  it('keeps its port when free and the page settings on any port', async () => {
    const data = mkdtempSync(join(tmpdir(), 'quorvel-restart-'));
    const env = { QUORVEL_DATA_DIR: data };
    const browser = await launchBrowser();
    const holder = createServer();
    try {
      const first = await startQuorvel(env);
      const port = new URL(first.url).port;
      {
        const { context, page } = await openPage(browser, first);
        await page.getByTitle('切换或新建自选表').click();
        await page.getByLabel('新建自选表名称').fill('白酒');
        await page.getByRole('button', { name: '创建' }).click();
        const kept = join(data, 'page_settings.json');
        await until('the settings in the data folder', () => existsSync(kept) && readFileSync(kept, 'utf8').includes('白酒'));
        await context.close();
      }
      await stopped(first);
      first.stop();

      // Free: the same port, so the same origin.
      const second = await startQuorvel(env);
      assert.equal(new URL(second.url).port, port);
      await stopped(second);
      second.stop();

      // Taken: another port, a new origin with empty local storage; the group is back.
      await new Promise((r) => holder.listen(Number(port), '127.0.0.1', r));
      const third = await startQuorvel(env);
      try {
        assert.notEqual(new URL(third.url).port, port);
        const { context, page } = await openPage(browser, third);
        await until('the restored group', async () => (await groupNames(page)).includes('白酒'));
        await page.getByTitle('切换或新建自选表').click();
        const rows = await page.getByTestId('group-menu').locator('.group-row').allTextContents();
        assert.ok(rows.some((r) => r.startsWith('白酒')), rows.join(', '));
        await context.close();
      } finally {
        await stopped(third);
        third.stop();
      }
    } finally {
      holder.close();
      await browser.close();
      rmSync(data, { recursive: true, force: true });
    }
  });
});
