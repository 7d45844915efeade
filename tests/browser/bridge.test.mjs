// Browser mode end to end: the binary serves the embedded page on 127.0.0.1, headless
// Chromium opens the printed address, the page's bridge makes round trips, an event
// pushed by the back end reaches the page, and the process plugin restarts and exits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, pageDir, readUrl, root, startQuorvel, until } from './quorvel.mjs';

const title = 'Quorvel · 行情分析终端';
const providers = ['tickflow', 'tencent', 'yahoo', 'fuyao', 'sina_cn_minute', 'binance', 'okx', 'sina_global'];

// The page's own bridge: get_config when the back end has it, else get_provider_health.
async function roundTrip(page) {
  return page.evaluate(async () => {
    const bridge = window.__quorvelBridge;
    try {
      return { cmd: 'get_config', value: await bridge.invoke('get_config', {}) };
    } catch (e) {
      return { cmd: 'get_provider_health', value: await bridge.invoke('get_provider_health', {}), configError: String(e) };
    }
  });
}

function assertRealAnswer(answer) {
  if (answer.cmd === 'get_config') {
    assert.equal(typeof answer.value.has_api_key, 'boolean');
    assert.ok(['light', 'dark'].includes(answer.value.theme), JSON.stringify(answer.value));
    assert.equal(typeof answer.value.default_symbol, 'string');
  } else {
    assert.match(answer.configError, /Command get_config not found/);
    assert.deepEqual(answer.value.map((r) => r.provider), providers);
    assert.deepEqual(Object.keys(answer.value[0]),
      ['provider', 'available', 'consecutive_failures', 'cooldown_remaining_secs', 'last_latency_ms', 'last_error']);
    assert.deepEqual(answer.value[0], {
      provider: 'tickflow', available: true, consecutive_failures: 0, cooldown_remaining_secs: 0,
      last_latency_ms: null, last_error: null,
    });
  }
}

// The index page the build embedded: the page built beside the binary, one built by hand
// into frontend/dist, else the placeholder.
function embeddedIndexCandidates() {
  return [join(pageDir, 'index.html'), join(root, 'frontend/dist/index.html'), join(root, 'host/placeholder/index.html')]
    .filter(existsSync).map((f) => readFileSync(f, 'utf8'));
}

test('browser mode serves the embedded page and its bridge', async (t) => {
  const run = await startQuorvel({ QUORVEL_TEST_EVENTS: '1' });
  const { app, url, urlFile } = run;
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    run.stop();
  });

  const origin = new URL(url).origin;
  // The address file may be written before the printed line reaches this end of the pipe.
  await until('the address printed', () => run.stdout.includes(`Open ${url}\n`));

  const page = await browser.newPage();
  const responses = [];
  page.on('response', (r) => responses.push(r));
  const frames = [];
  page.on('websocket', (ws) => ws.on('framereceived', (f) => frames.push(String(f.payload))));

  await page.goto(url);
  assert.equal(page.url(), `${origin}/`, 'the ticket is swapped for a cookie and dropped from the address');
  assert.equal(await page.title(), title);
  const served = await page.evaluate(async () => (await fetch('/')).text());
  assert.ok(embeddedIndexCandidates().includes(served), 'index.html comes from the embedded assets');
  const cookies = await page.context().cookies();
  assert.equal(cookies.length, 1);
  assert.equal(cookies[0].httpOnly, true);
  assert.equal(cookies[0].sameSite, 'Strict');
  assert.equal(await page.evaluate(() => document.cookie), '', 'the session cookie is not readable by scripts');
  for (const r of responses) {
    const headers = await r.allHeaders();
    assert.ok(!Object.keys(headers).some((h) => h.startsWith('access-control-')), `no CORS on ${r.url()}`);
  }
  assert.ok(responses.some((r) => r.request().resourceType() === 'script' && r.status() === 200), 'a script loaded');

  await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  assertRealAnswer(await roundTrip(page));

  // An event from the back end reaches the page.
  const probe = Date.now();
  await page.evaluate((payload) => window.__quorvelBridge.invoke('plugin:test|emit', { event: 'candles-updated', payload }), { probe });
  await until('the event frame', () => frames.some((f) => {
    const m = JSON.parse(f);
    return m.event === 'candles-updated' && m.payload?.probe === probe;
  }));
  // Operations outside the page's grants are refused by the host.
  await assert.rejects(page.evaluate(() => window.__quorvelBridge.invoke('plugin:process|kill', {})), /not allowed/);

  // Restart: the same process runs again with a fresh address.
  const pid = app.pid;
  await page.evaluate(() => window.__quorvelBridge.invoke('plugin:process|restart', {})).catch(() => {});
  const second = await until('a new address', () => { const u = readUrl(urlFile); return u && u !== url ? u : null; });
  assert.equal(app.pid, pid);
  assert.equal(app.exitCode, null);
  await until('the new address printed', () => run.stdout.includes(`Open ${second}\n`));
  assert.equal(run.stdout.match(/^Open /gm).length, 2);

  const again = await browser.newPage();
  await again.goto(second);
  assert.equal(await again.title(), title);
  await until('the bridge', () => again.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  assertRealAnswer(await roundTrip(again));
  await again.evaluate(() => window.__quorvelBridge.invoke('plugin:process|exit', { code: 7 })).catch(() => {});
  assert.deepEqual(await run.exited, { code: 7, signal: null });
});
