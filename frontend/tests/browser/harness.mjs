// Starts the static server and Chromium once; each test gets a fresh page with its own fake
// host, and fails when the page throws, breaks its content-security policy or reaches
// anything but the test server.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { FakeHost } from './fakeHost.mjs';
import { PAGE_DIR, serveDist } from './server.mjs';

export const OUTPUT = fileURLToPath(new URL('./output', import.meta.url));

const FLAGS = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

let browser;
let server;

before(async () => {
  server = await serveDist(PAGE_DIR);
  const args = process.getuid?.() === 0 ? [...FLAGS, '--no-sandbox'] : FLAGS;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  mkdirSync(OUTPUT, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the shell with a fake host; `setup` may script the host before the page loads.
// With `webSocket` the page finds no desktop handler and talks to the host over the
// loopback WebSocket bridge.
export async function openShell({ width = 1440, height = 900, setup, webSocket = false } = {}) {
  const host = new FakeHost();
  setup?.(host);
  const context = await browser.newContext({ viewport: { width, height }, locale: 'zh-CN' });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(server.origin + '/') || url.startsWith('data:')) return route.continue();
    problems.push(`outside request: ${url}`);
    return route.abort();
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`csp violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (webSocket) {
    host.attachWebSocket(server.state);
    host.page = page;
  } else {
    await host.attach(page);
  }
  await page.goto(server.origin + '/');
  await page.getByTestId('app-shell').waitFor();
  await waitFor(() => host.callsOf('get_candles').length > 0, 'the first candle request');

  return {
    page,
    host,
    store: (fn, arg) => page.evaluate(fn, arg),
    async close() {
      await context.close();
      host.dropSockets();
      server.state.bridge = null;
      assert.deepEqual(problems, [], 'the page reported problems');
    },
  };
}

// Runs a test body against a freshly opened shell and closes it afterwards.
export async function withShell(options, body) {
  const shell = await openShell(options);
  try {
    await body(shell);
  } finally {
    await shell.close();
  }
}

// Polls a condition of the Node side (the fake host's log) until it holds.
export async function waitFor(check, what, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}
