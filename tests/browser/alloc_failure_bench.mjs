// Idle CPU of browser mode after a burst of calls whose answers cannot be allocated: every
// provider points at a fake that answers 48 MB of garbage, the binary runs under an
// address-space cap (ulimit -v), and the page fires a burst of quote, search and candle
// calls. Prints the distinct answers, then the process's CPU use over the 30 s that follow
// 30 s of rest. Not a test.
//   QUORVEL_BIN=path/to/quorvel node tests/browser/alloc_failure_bench.mjs [cap_kib] [calls]
import { createServer } from 'node:http';
import { readFileSync, writeFileSync, chmodSync, mkdtempSync, readdirSync, readlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, offlineEnv, until } from './quorvel.mjs';

const cap = Number(process.argv[2] ?? 1_600_000);
const calls = Number(process.argv[3] ?? 200);
const binary = process.env.QUORVEL_BIN ?? 'build/quorvel';

const garbage = Buffer.alloc(48 << 20, '{"data":[1,2,3,"x"],');
const fake = createServer((req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': garbage.length });
  res.end(garbage);
});
await new Promise((r) => fake.listen(0, '127.0.0.1', r));
const at = `http://127.0.0.1:${fake.address().port}`;
const env = {};
for (const k of Object.keys(offlineEnv())) if (k.endsWith('_BASE_URL')) env[k] = at;

const dir = mkdtempSync(join(tmpdir(), 'quorvel-cap-'));
const wrapper = join(dir, 'capped.sh');
writeFileSync(wrapper, `#!/bin/sh\nulimit -v ${cap}\nexec "${binary}" "$@"\n`);
chmodSync(wrapper, 0o755);
process.env.QUORVEL_BIN = wrapper;

const cpu = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100; // utime + stime, seconds at 100 Hz
};
const { startQuorvel: start } = await import('./quorvel.mjs?capped');
const run = await start(env);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(run.url);
  await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  const answers = await page.evaluate(async (n) => {
    const codes = ['600519.SH', '000001.SZ', 'AAPL.US', 'BTCUSDT.CC', '00700.HK'];
    const jobs = [];
    for (let i = 0; i < n; ++i) {
      const code = codes[i % codes.length];
      const call = [
        () => window.__quorvelBridge.invoke('get_snapshots', { thscodes: [code] }),
        () => window.__quorvelBridge.invoke('search_tickers', { query: `x${i}` }),
        () => window.__quorvelBridge.invoke('get_candles', { thscode: code, timeframe: '1d', adjust: 'none', forceRefresh: true }),
      ][i % 3];
      jobs.push(call().then(() => 'ok', (e) => String(e)));
    }
    return Promise.all(jobs);
  }, calls);
  const counts = {};
  for (const a of answers) counts[a.slice(0, 80)] = (counts[a.slice(0, 80)] ?? 0) + 1;
  console.log('answers:', JSON.stringify(counts, null, 1));
  const pid = run.app.pid;
  await new Promise((r) => setTimeout(r, 30000));
  const c0 = cpu(pid);
  await new Promise((r) => setTimeout(r, 30000));
  const c1 = cpu(pid);
  const sockets = readdirSync(`/proc/${pid}/fd`).filter((fd) => {
    try { return readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:'); } catch { return false; }
  }).length;
  console.log(`${binary}: cap ${cap} KiB, ${calls} calls: CPU over 30 s after 30 s of rest: ` +
    `${(((c1 - c0) / 30) * 100).toFixed(1)} %, ${sockets} sockets open`);
} finally {
  await browser.close();
  run.app.kill('SIGTERM');
  await run.exited;
  run.stop();
  fake.close();
}
