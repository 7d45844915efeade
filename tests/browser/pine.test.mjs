// The Pine worker on the real binary in browser mode: the worker file is served under its
// own policy, a script cannot reach the network, and an endless loop fails alone. The
// bars come from the page's store (the candle commands arrive later).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { expectNoNetwork } from '../../frontend/tests/browser/pineProbe.mjs';
import { mountPine, startSession, until } from './quorvel.mjs';

let session;
let context;
let origin;

before(async () => {
  session = await startSession();
  ({ context, origin } = session);
});

after(() => session?.stop());

const bars = Array.from({ length: 200 }, (_, i) => {
  const t = 1_700_006_400 + i * 86_400;
  const close = 100 + Math.sin(i / 6) * 8 + i * 0.05;
  return { time: t, date_ms: t * 1000, open: close - 0.5, high: close + 1, low: close - 1, close, volume: 1e6, turnover: 1e8 };
});

async function withPage(body) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !/get_candles|Command .* not found/.test(msg.text())) problems.push(`console: ${msg.text()}`);
  });
  try {
    await page.goto(`${origin}/`);
    await page.getByTestId('app-shell').waitFor();
    await until('the store', () => page.evaluate(() => !!window.__quorvelStore));
    await page.evaluate((candles) => window.__quorvelStore.setState({ candles }), bars);
    await body(page);
  } finally {
    await page.close();
  }
  assert.deepEqual(problems, [], 'the page reported problems');
}

const RSI = '//@version=5\nindicator("RSI", overlay=false)\nplot(ta.rsi(close, 14), "RSI")\n';

describe('the Pine worker on the real back end', () => {
  it('serves the worker file under its own policy and the page under its own', async () => {
    const worker = await context.request.get(`${origin}/assets/pine.worker.js`);
    assert.equal(worker.status(), 200);
    const policy = worker.headers()['content-security-policy'];
    assert.match(policy, /connect-src 'none'/);
    assert.match(policy, /worker-src 'none'/);
    assert.match(policy, /script-src 'self' 'unsafe-eval'/);
    const page = await context.request.get(`${origin}/`);
    assert.doesNotMatch(page.headers()['content-security-policy'], /'unsafe-eval'/);
  });

  it('gives a script no way to the network, and the page logs no request', async () => {
    await withPage((page) => expectNoNetwork(page, origin, (code) => mountPine(page, code)));
  });

  it('fails an endless loop with the loop error, and the next run works', async () => {
    await withPage(async (page) => {
      const loop = await mountPine(page, '//@version=5\nindicator("loop")\nx = 0\nwhile true\n    x += 1\nplot(x)\n');
      assert.match(loop.error, /Loop exceeded maximum iterations/);
      const rsi = await mountPine(page, RSI);
      assert.equal(rsi.error, null);
      assert.equal(rsi.overlay, false);
      assert.equal(rsi.plots[0].data.length, bars.length);
    });
  });
});
