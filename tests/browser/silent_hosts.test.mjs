// The real binary with every outside host accepting connections and never answering (a
// local listener standing in for a firewall that drops packets): the chart's badge is
// neutral until the first answer says what the data is, and that answer (demo bars) comes
// after the first-answer deadline, not after the clients' time-outs. Both themes.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, silentHosts, startQuorvel, until } from './quorvel.mjs';

const OUTPUT = new URL('./output/', import.meta.url).pathname;

describe('every host silent', () => {
  for (const theme of ['light', 'dark']) {
    it(`shows a neutral badge until the first answer, then the demo badge (${theme})`, async () => {
      mkdirSync(OUTPUT, { recursive: true });
      const hosts = await silentHosts();
      const run = await startQuorvel(hosts.env);
      const browser = await launchBrowser();
      try {
        const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' })).newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(run.url);
        await page.getByTestId('app-shell').waitFor();
        await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
        const badge = page.getByTestId('source-badge');
        const before = await badge.evaluate((b) => ({ text: b.textContent, source: b.dataset.source, className: b.className }));
        await page.screenshot({ path: join(OUTPUT, `silent-hosts-loading-${theme}.png`) });
        assert.deepEqual(before, { text: '行情加载中', source: '', className: 'source-badge pending' });
        await until('the demo badge', async () => (await badge.textContent()) === '演示行情 · 网络异常', 20000);
        await page.screenshot({ path: join(OUTPUT, `silent-hosts-demo-${theme}.png`) });
        assert.ok(hosts.held.length > 0, 'the hosts were asked');
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        run.stop();
        hosts.close();
      }
    });
  }
});
