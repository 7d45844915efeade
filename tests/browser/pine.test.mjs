// The Pine worker on the real binary in browser mode: the worker file is served under its
// own policy, a script cannot reach the network nor any JavaScript, hostile scripts leave
// the next runs' figures as the engine alone gives them, and an endless loop fails alone.
// The scripts run on the chart's bars, the back end's demo series offline.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { expectNoNetwork } from '../../frontend/tests/browser/pineProbe.mjs';
import { PineTS } from '../../frontend/node_modules/pinets/dist/pinets.min.es.js';
import { mountPine, startSession, until } from './quorvel.mjs';

let session;
let context;
let origin;

before(async () => {
  session = await startSession();
  ({ context, origin } = session);
});

after(() => session?.stop());

// A fresh page, once the chart holds its own first candle answer.
async function withPage(body) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  try {
    await page.goto(`${origin}/`);
    await page.getByTestId('app-shell').waitFor();
    const bars = await until('the chart bars', () => page.evaluate(() => {
      const s = window.__quorvelStore?.getState();
      return s && !s.loading && s.candles.length > 0 && s.candlesContextKey === '300750.SZ|1d|forward' && s.candles;
    }));
    await body(page, bars);
  } finally {
    await page.close();
  }
  assert.deepEqual(problems, [], 'the page reported problems');
}

const RSI = '//@version=5\nindicator("RSI", overlay=false)\nplot(ta.rsi(close, 14), "RSI")\n';
const SMA_CROSS = `//@version=5
strategy("SMA cross", overlay=true, initial_capital=100000, default_qty_type=strategy.percent_of_equity, default_qty_value=100)
fast = ta.sma(close, 10)
slow = ta.sma(close, 30)
if ta.crossover(fast, slow)
    strategy.entry("L", strategy.long)
if ta.crossunder(fast, slow)
    strategy.close("L")
plot(math.sqrt(16), "sqrt")
`;

// Scripts pasted from anywhere: each tries a way out of Pine and must fail.
const head = '//@version=5\nindicator("x")\n';
const HOSTILE = [
  ['Function constructor', `${head}v = Function("return 6*7").call()\nif barstate.islast\n    label.new(bar_index, close, str.tostring(v))\nplot(close)\n`],
  ['eval', `${head}plot(eval("6*7"))\n`],
  ['self.eval', `${head}plot(self.eval("6*7"))\n`],
  ['constructor chain', `${head}f = str.constructor.constructor("return 42")\nplot(f())\n`],
  ['postMessage wrap', `${head}p = self.postMessage\nplot(close)\n`],
  ['patched built-in', `${head}math.sqrt := str.tostring\nplot(close)\n`],
  ['IndexedDB', `${head}d = indexedDB.open("q")\nplot(close)\n`],
  ['timer', `${head}setInterval(str.tostring, 1)\nplot(close)\n`],
  ['prototype pollution', `${head}a = array.new_float(0)\np = a.__proto__\nplot(close)\n`],
  ['engine context', `${head}c = ta.context\nplot(close)\n`],
  ['JavaScript source', '//@PineTS\n(context) => { self.postMessage(1) }\n'],
  ['endless loop used as a value', `${head}z = while true\n    1\nplot(z)\n`],
];

// The engine alone under node on the same bars: RSI values and the strategy's closed trades.
async function engineAlone(code, candles) {
  const bars = candles.map((c) => ({ openTime: c.date_ms > 0 ? c.date_ms : c.time * 1000, open: c.open, high: c.high, low: c.low, close: c.close, volume: c.volume, closeTime: (c.date_ms > 0 ? c.date_ms : c.time * 1000) + 86_399_999 }));
  const ctx = await new PineTS(bars, '300750.SZ', 'D', bars.length).run(code);
  return ctx;
}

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

  it('fails every hostile script, and the next runs give what the engine alone gives', async () => {
    await withPage(async (page, bars) => {
      const rsiAlone = (await engineAlone(RSI, bars)).plots.RSI.data.map((p) => (Number.isFinite(p.value) ? p.value : null));
      const smaAlone = (await engineAlone(SMA_CROSS, bars)).strategy;
      const closedAlone = smaAlone.closedtrades.map((t) => [t.entry_price, t.exit_price, t.profit]);
      assert.ok(closedAlone.length > 0, 'the strategy trades on these bars');
      const check = async (after) => {
        const rsi = await mountPine(page, RSI);
        assert.deepEqual(rsi.plots[0].data.map((p) => p.value), rsiAlone, `RSI after ${after}`);
        const sma = await mountPine(page, SMA_CROSS);
        const exits = sma.strategy.trades.filter((t) => t.pnl !== undefined);
        assert.deepEqual(exits.map((t) => t.pnl), closedAlone.map((t) => t[2]), `trades after ${after}`);
        assert.equal(sma.strategy.totalClosedTrades, closedAlone.length);
        assert.ok(sma.plots.find((p) => p.title === 'sqrt').data.every((p) => p.value === 4), `math.sqrt after ${after}`);
      };
      for (const [name, code] of HOSTILE) {
        const r = await mountPine(page, code);
        assert.equal(typeof r.error, 'string', `${name} fails`);
        assert.equal(r.labels?.length ?? 0, 0, `${name} draws nothing`);
        await check(name);
      }
    });
  });

  it('fails a script at once with the text of a refused data request', async () => {
    await withPage(async (page) => {
      const t0 = Date.now();
      const r = await mountPine(page, '//@version=5\nindicator("x")\nplot(request.security("AAPL", "D", close))\n');
      assert.equal(r.error, '不支持的标的代码：AAPL');
      assert.ok(Date.now() - t0 < 5000, 'not after the time-out');
      const rsi = await mountPine(page, RSI);
      assert.equal(rsi.error, null);
    });
  });

  it('fails an endless loop with the loop error, and the next run works', async () => {
    await withPage(async (page, bars) => {
      const loop = await mountPine(page, '//@version=5\nindicator("loop")\nx = 0\nwhile true\n    x += 1\nplot(x)\n');
      assert.match(loop.error, /^第 4 行：Loop exceeded maximum iterations/);
      assert.doesNotMatch(loop.error, /__lg/);
      const rsi = await mountPine(page, RSI);
      assert.equal(rsi.error, null);
      assert.equal(rsi.overlay, false);
      assert.equal(rsi.plots[0].data.length, bars.length);
    });
  });
});
