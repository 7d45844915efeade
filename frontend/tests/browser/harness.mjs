// Starts the static server and Chromium once; each test gets a fresh page with its own fake
// host, and fails when the page throws, breaks its content-security policy or reaches
// anything but the test server.
import { after, before } from 'node:test';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { checkPage, guardPage, launchChromium, until } from '../../../tests/browser/chromiumHarness.mjs';
import { FakeHost } from './fakeHost.mjs';
import { PAGE_DIR, serveDist } from './server.mjs';

export const OUTPUT = fileURLToPath(new URL('./output', import.meta.url));

let browser;
let server;

before(async () => {
  server = await serveDist(PAGE_DIR);
  browser = await launchChromium(chromium);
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
  const problems = await guardPage(page, server.origin);
  if (webSocket) {
    host.attachWebSocket(server.state);
    host.page = page;
  } else {
    await host.attach(page);
  }
  await page.goto(server.origin + '/');
  await page.getByTestId('app-shell').waitFor();
  await until('the first candle request', () => host.callsOf('get_candles').length > 0);

  return {
    page,
    host,
    store: (fn, arg) => page.evaluate(fn, arg),
    async close() {
      await context.close();
      host.dropSockets();
      server.state.bridge = null;
      checkPage(problems);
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

export { until };

export function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}
