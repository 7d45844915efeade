// Shared by the browser-mode tests: starts the built binary with its own temporary data
// directory and opens headless Chromium (/usr/bin/chromium, never downloaded).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const root = resolve(import.meta.dirname, '../..');
const binary = process.env.QUORVEL_BIN ?? join(root, 'build/quorvel');

// Waits for a condition; the limit only stops a hang, it measures nothing.
export async function until(what, check, limitMs = 30000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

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

export function launchBrowser() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args });
}

// Opens a fresh page of `origin` in `context` and runs `body` with it; `frames` logs the
// bridge socket both ways as parsed messages. Fails when the page throws, logs an error,
// breaks its content-security policy or reaches anything but the binary.
export async function withQuorvelPage(context, origin, body) {
  const page = await context.newPage();
  const problems = [];
  const frames = { sent: [], received: [] };
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  page.on('websocket', (ws) => {
    ws.on('framesent', (f) => frames.sent.push(JSON.parse(String(f.payload))));
    ws.on('framereceived', (f) => frames.received.push(JSON.parse(String(f.payload))));
  });
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith('data:')) return route.continue();
    problems.push(`outside request: ${url}`);
    return route.abort();
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`csp violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  try {
    const response = await page.goto(`${origin}/`);
    await page.getByTestId('app-shell').waitFor();
    await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
    await body({ page, frames, response });
  } finally {
    await page.close();
  }
  if (problems.length > 0) throw new Error(`the page reported problems:\n${problems.join('\n')}`);
}

// One binary and one browser context for the tests of a file (hooks registered here);
// `withPage` opens a fresh page with the context's session cookie, which the one-time ticket
// bought at the start.
export function quorvelSession(env = {}) {
  const session = {};
  before(async () => {
    session.run = await startQuorvel(env);
    session.origin = new URL(session.run.url).origin;
    session.browser = await launchBrowser();
    session.context = await session.browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
    const first = await session.context.newPage();
    await first.goto(session.run.url);
    await first.close();
  });
  after(async () => {
    await session.browser?.close();
    session.run?.stop();
  });
  session.withPage = (body) => withQuorvelPage(session.context, session.origin, body);
  return session;
}
