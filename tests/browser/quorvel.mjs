// Shared by the browser-mode tests: starts the built binary with its own temporary data
// directory and opens headless Chromium (/usr/bin/chromium, never downloaded).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { checkPage, guardPage, launchChromium, until } from './chromiumHarness.mjs';

export { until };

export const root = resolve(import.meta.dirname, '../..');
const binary = process.env.QUORVEL_BIN ?? join(root, 'build/quorvel');
// The page the build embedded, built beside the binary (QUORVEL_PAGE_DIR names another).
export const pageDir = process.env.QUORVEL_PAGE_DIR || join(dirname(binary), 'page');

// tests/offline.env: every outside address and proxy pointed at a closed loopback port.
export function offlineEnv() {
  const env = {};
  for (const line of readFileSync(join(root, 'tests/offline.env'), 'utf8').split('\n')) {
    const at = line.indexOf('=');
    if (line.startsWith('#') || at <= 0) continue;
    env[line.slice(0, at)] = line.slice(at + 1);
  }
  return env;
}

// A local listener that accepts every connection and never answers (a firewall that drops
// packets, seen from here), and tests/offline.env's base addresses pointed at it.
export async function silentHosts() {
  const held = [];
  const server = createServer((socket) => held.push(socket));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const env = {};
  for (const name of Object.keys(offlineEnv())) if (name.endsWith('_BASE_URL') || name === 'QUORVEL_UPDATE_ENDPOINT') env[name] = base;
  return { env, held, close: () => { for (const s of held) s.destroy(); server.close(); } };
}

export function readUrl(file) {
  if (!existsSync(file)) return null;
  const line = readFileSync(file, 'utf8');
  const m = /^Open (http:\/\/127\.0\.0\.1:\d+\/\?ticket=[0-9a-f]{64})\n$/.exec(line);
  return m ? m[1] : null;
}

// Runs `quorvel --browser` offline with extra environment; `stop()` ends it and removes
// its files.
export async function startQuorvel(env = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvel-browser-'));
  const urlFile = join(dir, 'url');
  const app = spawn(binary, ['--browser'], {
    env: { ...process.env, ...offlineEnv(), QUORVEL_DATA_DIR: join(dir, 'data'), QUORVEL_URL_FILE: urlFile, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const run = { app, urlFile, stdout: '' };
  app.stdout.on('data', (d) => { run.stdout += d; });
  run.exited = new Promise((r) => app.on('exit', (code, signal) => r({ code, signal })));
  run.stop = () => {
    if (app.exitCode === null && app.signalCode === null) app.kill('SIGTERM');
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    run.url = await until('the address file', () => readUrl(urlFile));
  } catch (e) {
    run.stop();
    throw e;
  }
  return run;
}

export const launchBrowser = () => launchChromium(chromium);

// The binary on the data folder `data` and a page of it with the bridge up, handed to
// `body`; both end afterwards (for the benches). `contextOptions` go to the Chromium
// context; `beforeLoad` gets the page before it loads (to watch its socket, say).
export async function withBridgePage(data, body, { contextOptions = {}, beforeLoad } = {}) {
  const run = await startQuorvel({ QUORVEL_DATA_DIR: data });
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 }, ...contextOptions })).newPage();
    await beforeLoad?.(page);
    await page.goto(run.url);
    await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
    return await body(page);
  } finally {
    await browser.close();
    run.stop();
  }
}

const CANDLE_KEYS = ['time', 'date_ms', 'open', 'high', 'low', 'close', 'volume', 'turnover'];

// A received message as the page reads it: a candle answer in columns (the page asks
// get_candles for them) with its bars as candle objects again (`date_ms`, when left out,
// the time times 1000).
function readable(message) {
  const columns = message?.value?.columns;
  if (!columns || !Array.isArray(columns.time)) return message;
  const { columns: _, ...head } = message.value;
  const column = (k) => columns[k] ?? (k === 'date_ms' ? columns.time.map((t) => t * 1000) : undefined);
  const candles = columns.time.map((_t, i) => Object.fromEntries(CANDLE_KEYS.map((k) => [k, column(k)[i]])));
  return { ...message, value: { ...head, candles } };
}

// Fresh loads of the page served at `origin` in `context`: `body` gets the page, the bridge
// socket's frames both ways as parsed messages (`frames.sent`, `frames.received`, candle
// columns read back as candles) and the load's response. The page fails the test when it throws, logs an error, breaks its
// content-security policy or reaches anything but the binary.
export function pageRunner(context, origin) {
  return async function withPage(body) {
    const page = await context.newPage();
    const problems = await guardPage(page, origin);
    const frames = { sent: [], received: [] };
    page.on('websocket', (ws) => {
      ws.on('framesent', (f) => frames.sent.push(JSON.parse(String(f.payload))));
      ws.on('framereceived', (f) => frames.received.push(readable(JSON.parse(String(f.payload)))));
    });
    try {
      const response = await page.goto(`${origin}/`);
      await page.getByTestId('app-shell').waitFor();
      await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
      await body({ page, frames, response });
    } finally {
      await page.close();
    }
    checkPage(problems);
  };
}

// The answer frame to the page's first call of `cmd` since `from` frames were sent.
export function answerTo(frames, cmd, from = 0) {
  const call = frames.sent.slice(from).find((f) => f.cmd === cmd);
  return call && frames.received.find((f) => f.id === call.id);
}

// One session for the tests of a file: started before them, stopped after them.
export function suiteSession(env = {}) {
  const session = {};
  before(async () => Object.assign(session, await startSession(env)));
  after(() => session.stop?.());
  return session;
}

// The binary in browser mode and a Chromium context holding its session cookie (the
// one-time ticket is spent by a plain request of the context, so no page starts the app
// and asks for data before a test does); `withPage` runs a body on a fresh load.
// `contextOptions` go to the Chromium context (a `timezoneId`, say).
export async function startSession(env = {}, viewport = { width: 1440, height: 900 }, contextOptions = {}) {
  const run = await startQuorvel(env);
  const origin = new URL(run.url).origin;
  let browser;
  try {
    browser = await launchBrowser();
    const context = await browser.newContext({ viewport, locale: 'zh-CN', ...contextOptions });
    const spent = await context.request.get(run.url);
    if (!spent.ok()) throw new Error(`the ticket was refused: HTTP ${spent.status()}`);
    return {
      run,
      origin,
      context,
      withPage: pageRunner(context, origin),
      async stop() {
        await browser.close();
        run.stop();
      },
    };
  } catch (e) {
    await browser?.close();
    run.stop();
    throw e;
  }
}

// Drags the chart in `box` left and right for `ms` and counts the frames the page gets.
export async function panFrames(page, box, ms = 2000) {
  const y = box.y + box.height * 0.35;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.evaluate(() => {
    window.__frames = [];
    window.__stopFrames = false;
    const tick = (t) => {
      window.__frames.push(t);
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.mouse.down();
  const end = Date.now() + ms;
  let dir = 1;
  let x = box.x + box.width / 2;
  while (Date.now() < end) {
    x += dir * 12;
    if (x > box.x + box.width * 0.8 || x < box.x + box.width * 0.2) dir = -dir;
    await page.mouse.move(x, y);
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => {
    window.__stopFrames = true;
    return window.__frames;
  });
  const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((a, b) => a - b);
  const seconds = (frames.at(-1) - frames[0]) / 1000;
  return { fps: (frames.length - 1) / seconds, seconds, p95: gaps[Math.floor(gaps.length * 0.95)], max: gaps.at(-1) };
}

// Mounts a Pine script on the chart, waits for its run and answers the overlay.
export function mountPine(page, code) {
  return page.evaluate(async (code) => {
    const id = window.__quorvelStore.getState().mountPineScript('测试', code, null, {});
    await window.__quorvelStore.getState().pineRunSettled(id);
    return JSON.parse(JSON.stringify(window.__quorvelStore.getState().mountedScripts.find((o) => o.id === id)));
  }, code);
}
