// Interaction timings in headless Chromium against the binary in browser mode (not a test):
//   node tests/browser/interaction_bench.mjs [rounds]
// - symbol search: a 30,000-instrument catalogue served by a fake TickFlow on 127.0.0.1 and
//   loaded by the binary's start-up catalogue sync; each query typed into an empty field,
//   from its last keystroke to the first frame painted after the list shows that query's
//   answer (the page's 180 ms debounce and the back end's search_tickers included), and
//   the search_tickers round trip alone;
// - one replay step on the demo series with MA and MACD computed by the back end: the
//   click on "+1" to the new cut shown with the indicator results of that cut in the store,
//   and to the frame after the chart has drawn them.
import { makeCatalog } from '../../frontend/tests/browser/fixtures/catalog.mjs';
import { SEARCH_QUERIES, timeSearch, timingStats as stats } from '../../frontend/tests/browser/searchTiming.mjs';
import { startFakeProviders } from './fakeProviders.mjs';
import { startSession, until } from './quorvel.mjs';

const rounds = Number(process.argv[2] ?? 5);

// The catalogue as TickFlow's per-exchange instrument lists.
const catalog = makeCatalog();
const TYPES = { etf: 'ETF', index: 'Index' };
const instruments = {};
for (const r of catalog) {
  const list = r.thscode.split('.').at(-1);
  (instruments[list] ??= []).push({
    symbol: r.thscode,
    exchange: list === 'US' ? r.exchange : list,
    code: r.ticker,
    name: r.name,
    type: TYPES[r.asset_type] ?? 'stock',
  });
}

const fake = await startFakeProviders({ instruments });
const session = await startSession(fake.env);
try {
  await session.withPage(async ({ page }) => {
    const last = catalog.at(-1);
    await until('the synced catalogue', async () => {
      const hits = await page.evaluate((q) => window.__quorvelBridge.invoke('search_tickers', { query: q }), last.ticker);
      return hits.some((h) => h.thscode === last.thscode);
    }, 60_000);

    await page.getByTestId('toolbar-symbol').click();
    await page.getByTestId('search-results').locator('.search-row').first().waitFor();
    const search = await timeSearch(page, rounds);
    await page.keyboard.press('Escape');
    await page.getByTestId('symbol-search').waitFor({ state: 'detached' });
    console.log(`symbol search over ${catalog.length.toLocaleString('en')} instruments, last keystroke to results painted: ${stats(search)}`);
    const trips = await page.evaluate(async ({ queries, rounds }) => {
      const out = [];
      for (let r = 0; r < rounds; r++) {
        for (const query of queries) {
          const t0 = performance.now();
          await window.__quorvelBridge.invoke('search_tickers', { query });
          out.push(performance.now() - t0);
        }
      }
      return out;
    }, { queries: SEARCH_QUERIES, rounds });
    console.log(`  of which search_tickers, the page's call to its answer: ${stats(trips)}`);

    // Replay: the demo series (the fake holds no bars of it) with two indicators.
    const n = await until('the demo bars', () => page.evaluate(() => {
      const s = window.__quorvelStore.getState();
      return s.dataSource === 'demo' && !s.loading && window.__quorvelChart?.series()[0]?.points === s.candles.length && s.candles.length;
    }));
    await page.evaluate(() => {
      const s = window.__quorvelStore.getState();
      s.addBuiltInIndicator('MA');
      s.addBuiltInIndicator('MACD');
    });
    await until('the indicators', () => page.evaluate(() => Object.keys(window.__quorvelStore.getState().computedIndicators).length === 2));
    const steps = Math.min(n - 2, 60);
    await page.evaluate((i) => window.__quorvelStore.getState().enterReplayAtIndex(i), n - 1 - steps);
    await page.getByTestId('replay-bar').waitFor();
    const shown = [];
    const painted = [];
    for (let i = 0; i < steps; i++) {
      const [a, b] = await page.evaluate(() => new Promise((resolve) => {
        const store = window.__quorvelStore;
        const chart = window.__quorvelChart;
        const want = store.getState().replay.cutoffIndex + 1;
        const time = store.getState().candles[want].time;
        const progress = document.querySelector('[data-testid="replay-progress"]');
        const inStore = () => {
          const results = Object.values(store.getState().computedIndicators);
          return progress.textContent.startsWith(`${want + 1}/`) && results.length === 2 &&
            results.every((r) => r.series.every((x) => x.data.at(-1)?.time === time));
        };
        const drawn = () => chart.series().every((x) => x.lastTime === time);
        const t0 = performance.now();
        let t1 = 0;
        const tick = () => {
          if (t1 === 0 && inStore()) t1 = performance.now();
          if (t1 !== 0 && drawn()) return requestAnimationFrame(() => resolve([t1 - t0, performance.now() - t0]));
          requestAnimationFrame(tick);
        };
        const off = store.subscribe(() => {
          if (t1 === 0 && inStore()) t1 = performance.now();
        });
        document.querySelector('[data-testid="replay-bar"] button[title="前进 1 根 K 线"]').click();
        requestAnimationFrame(tick);
        setTimeout(off, 10_000);
      }));
      shown.push(a);
      painted.push(b);
    }
    console.log(`replay step on ${n} bars with MA and MACD, "+1" to the new cut and its results in the page: ${stats(shown)}`);
    console.log(`  "+1" to the frame after the chart drew them: ${stats(painted)}`);
  });
} finally {
  await session.stop();
  await fake.close();
}
