// Browser mode through the page's own bridge: arguments and answers of every size, up to
// 10 MiB, cross whole and parse as the page expects; a frame that is not JSON but names
// its id is answered, so the call settles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startQuorvel, until } from './quorvel.mjs';

test('answers of every size arrive whole, and broken frames are answered', async (t) => {
  const run = await startQuorvel({ QUORVEL_TEST_EVENTS: '1' });
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    run.stop();
  });
  const page = await browser.newPage();
  const messages = [];
  page.on('websocket', (ws) => ws.on('framereceived', (f) => messages.push(String(f.payload).length)));
  await page.goto(run.url);
  await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));

  const sizes = [1 << 10, 4 << 10, 4200, 16 << 10, 64 << 10, 1 << 20, 10 << 20];
  const results = await page.evaluate(async (sizes) => {
    const out = [];
    for (const size of sizes) {
      // Mixed widths: CJK, an escape, a surrogate pair, then ASCII up to `size` characters.
      const text = ('行情"\\😀' + 'x'.repeat(size)).slice(0, size);
      const value = await window.__quorvelBridge.invoke('plugin:test|echo', { text, n: size, list: [1.5, null, false] });
      out.push({ size, same: value.text === text && value.n === size && JSON.stringify(value.list) === '[1.5,null,false]' });
    }
    return out;
  }, sizes);
  for (const r of results) assert.ok(r.same, `${r.size} characters came back whole`);
  assert.ok(messages.some((n) => n > 10 << 20), 'the 10 MiB answer arrived as one message');

  // A frame with a number JSON cannot hold, sent on a bridge socket of this page.
  const answer = await page.evaluate(() => new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://${location.host}/bridge`);
    ws.onopen = () => ws.send('{"id":77,"cmd":"get_config","args":{"n":1e999}}');
    ws.onmessage = (e) => { resolve(JSON.parse(e.data)); ws.close(); };
    ws.onerror = () => reject(new Error('bridge socket failed'));
  }));
  assert.equal(answer.id, 77);
  assert.equal(answer.ok, false);
  assert.match(answer.error, /^the call of command `get_config` is not valid JSON: number overflow/);
});
