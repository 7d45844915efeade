// Times two page paths against the fake host (not a test; prints numbers):
//   - a quote event for a 200-code watchlist: dispatch to the rows' DOM committed, to it laid
//     out, and to the next frame;
//   - one replay step: the click on "+1" to the new cut shown and the indicator results of
//     the new cut in the store, and to the next frame.
//   node tests/browser/bench-panels.mjs [rounds]
import { chromium } from 'playwright-core';
import { bars, FakeHost } from './fakeHost.mjs';
import { withRecords } from './panelHost.mjs';
import { PAGE_DIR, serveDist } from './server.mjs';

const rounds = Number(process.argv[2] ?? 60);
const codes = Array.from({ length: 200 }, (_, i) => `${600000 + i}.SH`);
const watchlist = codes.map((c) => ({ thscode: c, ticker: c.slice(0, 6), name: `股票${c.slice(3, 6)}`, exchange: 'SSE', asset_type: 'a-share' }));
const quote = (c, i, round) => ({
  thscode: c,
  ticker: c.slice(0, 6),
  last_price: 10 + i * 0.01 + round * 0.01,
  price_change: 0.1,
  price_change_ratio_pct: ((i + round) % 21) - 10,
  open_price: 10,
  high_price: 11,
  low_price: 9,
  prev_price: 10,
  volume: 1e6,
  turnover: 1e7,
  timestamp: 1718000000000 + round,
});
const candles = bars(600);
// Indicator answers of the size the back end gives: MA (4 lines) and MACD (3 series).
const series = (n, label) => ({
  label,
  color: '#2962ff',
  style: 'line',
  line_width: 1,
  data: candles.slice(0, n).map((c) => ({ time: c.time, value: c.close })),
});
const indicatorAnswer = (a) =>
  a.requests.map((r) => ({ id: r.id, kind: r.kind, pane: r.pane, series: [0, 1, 2, 3].map((k) => series((a.cutoffIndex ?? 599) + 1, `${r.kind}${k}`)) }));

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `median ${q(0.5).toFixed(2)} ms, p95 ${q(0.95).toFixed(2)} ms, max ${s.at(-1).toFixed(2)} ms (${s.length} rounds)`;
};

const server = await serveDist(PAGE_DIR);
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const host = new FakeHost();
  withRecords(host, { watchlist, quotes: codes.map((c, i) => quote(c, i, 0)) });
  host.on('get_candles', (a) => ({ ...a, source: 'tencent', live_merged: false, note: null, candles }));
  host.on('compute_indicators', indicatorAnswer);
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  await host.attach(page);
  await page.goto(server.origin + '/');
  await page.locator('.wl-row').nth(199).waitFor();

  const commitTimes = [];
  const quoteTimes = [];
  const paintTimes = [];
  for (let round = 1; round <= rounds; round++) {
    const payload = { snapshots: codes.map((c, i) => quote(c, i, round)), timestamp: round };
    const [committed, laidOut, paint] = await page.evaluate(
      (p) =>
        new Promise((resolve) => {
          const rows = document.querySelector('[data-testid="watchlist-rows"]');
          let t1 = 0;
          const mo = new MutationObserver(() => {
            if (t1) return;
            const committed = performance.now() - t0;
            document.body.getBoundingClientRect();
            t1 = performance.now();
            mo.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve([committed, t1 - t0, performance.now() - t0]), 0));
          });
          mo.observe(rows, { subtree: true, characterData: true, childList: true, attributes: true });
          const t0 = performance.now();
          window.__quorvelDispatch({ event: 'snapshots-updated', payload: p });
        }),
      payload,
    );
    commitTimes.push(committed);
    quoteTimes.push(laidOut);
    paintTimes.push(paint);
  }
  console.log(`quote event, 200 rows, dispatch -> rows committed: ${stats(commitTimes)}`);
  console.log(`quote event, 200 rows, dispatch -> rows committed and laid out: ${stats(quoteTimes)}`);
  console.log(`quote event, 200 rows, dispatch -> next frame: ${stats(paintTimes)}`);

  await page.evaluate(() => {
    const s = window.__quorvelStore.getState();
    s.addBuiltInIndicator('MA');
    s.addBuiltInIndicator('MACD');
    s.enterReplayAtIndex(300);
  });
  await page.getByTestId('replay-bar').waitFor();
  await page.waitForTimeout(200);
  const stepTimes = [];
  const stepPaint = [];
  for (let round = 0; round < rounds; round++) {
    const [shown, frame] = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const store = window.__quorvelStore;
          const want = store.getState().replay.cutoffIndex + 1;
          const progress = document.querySelector('[data-testid="replay-progress"]');
          const done = () => {
            const s = store.getState();
            const results = Object.values(s.computedIndicators);
            return progress.textContent.startsWith(`${want + 1}/`) && results.length === 2 && results.every((r) => r.series[0].data.length === want + 1);
          };
          const t0 = performance.now();
          const finish = () => {
            const t1 = performance.now();
            requestAnimationFrame(() => setTimeout(() => resolve([t1 - t0, performance.now() - t0]), 0));
          };
          const off = store.subscribe(() => {
            if (done()) {
              off();
              queueMicrotask(finish);
            }
          });
          document.querySelector('[data-testid="replay-bar"] button[title="前进 1 根 K 线"]').click();
        }),
    );
    stepTimes.push(shown);
    stepPaint.push(frame);
  }
  console.log(`replay step, click -> new cut and indicator results in the page: ${stats(stepTimes)}`);
  console.log(`replay step, click -> next frame: ${stats(stepPaint)}`);
} finally {
  await browser.close();
  await server.close();
}
