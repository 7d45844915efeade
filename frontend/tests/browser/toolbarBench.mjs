// Times, in headless Chromium against the built page and the fake host (a generated
// 30,000-instrument catalogue searched in the host process the way the back end ranks it):
// the last keystroke of a query to its results on screen in the symbol search (the 180 ms
// debounce included), and a click on the toolbar's indicator button to the painted picker.
// Not a test: prints numbers.  node tests/browser/toolbarBench.mjs [rounds]
import { chromium } from 'playwright-core';
import { FakeHost } from './fakeHost.mjs';
import { makeCatalog, searchCatalog } from './fixtures/catalog.mjs';
import { timeSearch, timingStats as stats } from './searchTiming.mjs';
import { PAGE_DIR, serveDist } from './server.mjs';

const rounds = Number(process.argv[2] ?? 5);
const catalog = makeCatalog();

const server = await serveDist(PAGE_DIR);
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const host = new FakeHost();
  const hostTimes = [];
  host.on('search_tickers', (a) => {
    const t = performance.now();
    const r = searchCatalog(catalog, a.query);
    hostTimes.push(performance.now() - t);
    return r;
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await host.attach(page);
  await page.goto(server.origin + '/');
  await page.getByTestId('top-toolbar').waitFor();

  // Search: each query typed into an empty field.
  await page.getByTestId('toolbar-symbol').click();
  await page.getByTestId('search-results').locator('.search-row').first().waitFor();
  const search = await timeSearch(page, rounds);
  await page.keyboard.press('Escape');
  console.log(`symbol search, last keystroke to results painted: ${stats(search)}`);
  console.log(`  of which the host's catalogue search over ${catalog.length} rows: ${stats(hostTimes)}`);

  // Indicator picker: a click on the toolbar button to the first painted frame showing it.
  const open = () =>
    page.evaluate(() => {
      const button = document.querySelector('button[title="技术指标与 Pine 脚本"]');
      return new Promise((done) => {
        const t0 = performance.now();
        const seen = new MutationObserver(() => {
          if (!document.querySelector('[data-testid="indicators-modal"] .ind-row')) return;
          seen.disconnect();
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
        });
        seen.observe(document.body, { childList: true, subtree: true });
        button.click();
      });
    });
  const first = await open();
  const picker = [];
  for (let i = 0; i < rounds * 4; i++) {
    await page.getByTestId('indicators-modal').getByRole('button', { name: '关闭', exact: true }).click();
    await page.getByTestId('indicators-modal').waitFor({ state: 'detached' });
    picker.push(await open());
  }
  console.log(`indicator picker, click to painted: first opening (loads its module) ${first.toFixed(1)} ms; later openings ${stats(picker)}`);
} finally {
  await browser.close();
  await server.close();
}
