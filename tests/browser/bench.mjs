// Times bridge round trips inside headless Chromium against browser mode of
// build/host/host_bridge_roundtrip (a tiny answer and a 1 MB answer). Not a test.
//   node tests/browser/bench.mjs [calls]
import { spawn, execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const root = resolve(import.meta.dirname, '../..');
const tool = process.env.QUORVEL_BENCH_BIN ?? resolve(root, 'build/host/host_bridge_roundtrip');
const calls = process.argv[2] ?? '500';
const body = execFileSync(tool, ['script', calls], { encoding: 'utf8' });
const server = spawn(tool, ['browser'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((ok) => createInterface({ input: server.stdout }).on('line', (l) => {
  if (l.startsWith('Open ')) ok(l.slice(5));
}));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => typeof window.__quorvelBridge?.invoke === 'function');
  const result = await page.evaluate(`(async () => {${body}})()`);
  console.log(`browser: ${result}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
