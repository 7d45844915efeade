// Shared by the page and real-binary browser tests: a Pine script that tries every way to
// the network from inside the engine (through a JavaScript escape), and the check that the
// worker refuses the escape before anything of it runs and the browser sees no request.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';

export function networkProbe(port) {
  const url = `http://127.0.0.1:${port}/x`;
  const tries = [
    `fetch('${url}')`,
    `(function () { var x = new XMLHttpRequest(); x.open('GET', '${url}'); x.send(); return x })()`,
    `new WebSocket('ws://127.0.0.1:${port}/')`,
    `new EventSource('${url}')`,
    `new Worker('${url}')`,
    `(importScripts('${url}'), 1)`,
    `new BroadcastChannel('q')`,
  ];
  const js = [
    'var open = 0;',
    ...tries.map((t) => `try { if (${t} !== undefined) open += 1 } catch (e) {}`),
    // A copy left on a prototype of the global would do as well.
    "for (var p = self; p; p = Object.getPrototypeOf(p)) { var d = Object.getOwnPropertyDescriptor(p, 'fetch'); if (d && typeof d.value === 'function') { open += 1; try { d.value.call(self, '" +
      url +
      "') } catch (e) {} } }",
    // Only the worker's own policy stands in the way of these.
    `import('${url}.js').catch(function () {});`,
    "import('data:text/javascript,self.__evaluated=1').catch(function () {});",
    'return open',
  ].join(' ');
  return `//@version=5\nindicator("net")\nn = str.constructor.constructor(${JSON.stringify(js)})()\nplot(n, "open")\n`;
}

// Runs `body(page, code)` with a trap port open: the script must find no network API, and
// every outside request must be refused by policy ("csp") without reaching the trap.
export async function expectNoNetwork(page, origin, body) {
  let connections = 0;
  const trap = createServer((s) => {
    connections += 1;
    s.destroy();
  });
  await new Promise((r) => trap.listen(0, '127.0.0.1', r));
  const { port } = trap.address();
  const requests = [];
  const refused = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('requestfailed', (r) => refused.push(`${r.url()} ${r.failure()?.errorText}`));
  try {
    const overlay = await body(networkProbe(port));
    assert.match(String(overlay.error), /第 3 行第 \d+ 列：不允许访问成员 “constructor”/, 'the escape is refused before it runs');
    await new Promise((r) => setTimeout(r, 500));
    const outside = requests.filter((u) => !u.startsWith(`${origin}/`));
    assert.deepEqual(outside, [], 'no outside request');
    assert.deepEqual(refused, []);
    assert.equal(connections, 0);
    assert.equal(await page.evaluate(() => self.__evaluated), undefined);
  } finally {
    trap.close();
  }
}
