// Shared by the browser-mode tests: starts the built binary with its own temporary data
// directory and opens headless Chromium (/usr/bin/chromium, never downloaded).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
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

// Collects what a page does wrong: page errors, console errors, and any request to
// anything but the binary at `origin` (which is refused).
export async function watchPage(page, origin) {
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
  });
  await page.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith('data:')) return route.continue();
    problems.push(`outside request: ${url}`);
    return route.abort();
  });
  return problems;
}

// The binary in browser mode and one browser context holding its session cookie (the
// one-time ticket is spent on a first page); `close()` ends both.
export async function startSession(env = {}) {
  const run = await startQuorvel(env);
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
  const first = await context.newPage();
  await first.goto(run.url);
  await first.close();
  return {
    run,
    browser,
    context,
    origin: new URL(run.url).origin,
    async close() {
      await browser.close();
      run.stop();
    },
  };
}
