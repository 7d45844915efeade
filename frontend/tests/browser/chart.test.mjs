import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { bars } from './fakeHost.mjs';
import { OUTPUT, waitFor, withShell } from './harness.mjs';

describe('chart pane', () => {
  it('draws', async () => {
    await withShell({ setup: (h) => h.on('get_candles', (a) => ({ ...a, source: 'tencent', live_merged: false, note: null, candles: bars(500) })) }, async ({ page }) => {
      await page.waitForFunction(() => window.__quorvelChart?.rebuilds() > 0);
      await page.waitForTimeout(300);
      console.log(await page.evaluate(() => ({ r: window.__quorvelChart.logicalRange(), s: window.__quorvelChart.series(), p: window.__quorvelChart.paneLayout() })));
      await page.screenshot({ path: '/tmp/c14/first.png' });
    });
  });
});
