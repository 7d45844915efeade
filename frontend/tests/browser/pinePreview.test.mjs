// Builds a small preview page that draws Pine scripts through the overlay modules on a real
// chart (the script run in the real worker), and takes screenshots in both themes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { serveDist } from './server.mjs';

const OUTPUT = fileURLToPath(new URL('./output', import.meta.url));
const root = fileURLToPath(new URL('./pinePreview', import.meta.url));
let dir;
let server;
let browser;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'pine-preview-'));
  await build({
    root,
    base: '/',
    logLevel: 'error',
    configFile: false,
    plugins: [react()],
    build: { outDir: dir, emptyOutDir: true, target: 'es2022' },
    worker: { format: 'es', rollupOptions: { output: { entryFileNames: 'assets/[name].js' } } },
  });
  server = await serveDist(dir);
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  mkdirSync(OUTPUT, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('pine overlay preview', () => {
  for (const [script, theme] of [['kit', 'light'], ['kit', 'dark'], ['ma2', 'light']]) {
    it(`draws the ${script} script (${theme})`, async () => {
      const page = await browser.newPage({ viewport: { width: 1200, height: 640 } });
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(`${server.origin}/?script=${script}&theme=${theme}`);
      const state = await page.waitForFunction(() => window.__preview?.done && window.__preview).then((h) => h.jsonValue());
      assert.equal(state.error, undefined);
      assert.deepEqual(errors, []);
      if (script === 'kit') {
        const cells = await page.locator('[data-testid="pine-table"] td').allTextContents();
        assert.equal(cells[0], '合并标题');
        assert.equal(await page.locator('[data-testid="pine-table"] td[colspan="3"]').count(), 1);
      }
      await page.screenshot({ path: join(OUTPUT, `pine-preview-${script}-${theme}.png`) });
      await page.close();
    });
  }
});
