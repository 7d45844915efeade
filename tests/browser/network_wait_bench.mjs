// Times the market calls a user waits on when the network does not help: every outside
// host either silent (a local listener that accepts and never answers, as a firewall that
// drops packets looks) or refusing (tests/offline.env's closed port). Each figure comes
// from a fresh start of the binary in browser mode (headless Chromium, calls timed in the
// page); the median of the runs is printed. Not a test.
//   node tests/browser/network_wait_bench.mjs silent|closed [runs]
// QUORVEL_BIN picks the binary (build/quorvel by default); QUORVEL_BENCH_BIN the seeding
// tool (build/src/startup/commands_candles_roundtrip).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, root, silentHosts, startQuorvel, until } from './quorvel.mjs';

const mode = process.argv[2] ?? 'silent';
const runs = Number(process.argv[3] ?? '3');
const tool = process.env.QUORVEL_BENCH_BIN ?? join(root, 'build/src/startup/commands_candles_roundtrip');
const capMs = 150000;

const QUERIES = ['茅台', '平安', '宁德', '招商', '五粮液', '比亚迪', '长江', '美的', '紫金', '恒瑞'];

// One fresh start: the calls timed in the page, in milliseconds.
async function oneRun(env) {
  const dir = mkdtempSync(join(tmpdir(), 'quorvel-wait-bench-'));
  const data = join(dir, 'data');
  mkdirSync(data, { mode: 0o700 });
  execFileSync(tool, ['seed', data, '601318.SH', '400']);
  const run = await startQuorvel({ ...env, QUORVEL_DATA_DIR: data });
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
    await page.goto(run.url);
    await until('the bridge', () => page.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
    // The page's own start-up calls go first (the same settling time for every binary).
    await new Promise((r) => setTimeout(r, 3000));
    return await page.evaluate(async ({ queries, capMs }) => {
      const call = async (cmd, args) => {
        const t0 = performance.now();
        let timer;
        const cap = new Promise((r) => { timer = setTimeout(() => r('cap'), capMs); });
        const got = await Promise.race([window.__quorvelBridge.invoke(cmd, args).catch(() => 'error'), cap]);
        clearTimeout(timer);
        return got === 'cap' ? capMs : performance.now() - t0;
      };
      const out = {};
      // The stored series first, so no earlier call has cooled a provider down.
      out.candles_stored = await call('get_candles', { thscode: '601318.SH', timeframe: '1d', adjust: 'forward', forceRefresh: false });
      out.candles_nothing_stored = await call('get_candles', { thscode: '600519.SH', timeframe: '1d', adjust: 'forward', forceRefresh: false });
      out.snapshots_two = await call('get_snapshots', { thscodes: ['000001.SZ', '00700.HK'] });
      out.search_one = await call('search_tickers', { query: '茅台' });
      const t0 = performance.now();
      await Promise.all(queries.map((q) => call('search_tickers', { query: `${q}` })));
      out.search_ten = performance.now() - t0;
      return out;
    }, { queries: QUERIES, capMs });
  } finally {
    await browser.close();
    run.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const results = [];
for (let i = 0; i < runs; ++i) {
  const silent = mode === 'silent' ? await silentHosts() : null;
  try {
    results.push(await oneRun(silent ? silent.env : {}));
  } finally {
    silent?.close();
  }
}
console.log(`${mode}, ${runs} fresh starts, ${process.env.QUORVEL_BIN ?? 'build/quorvel'} (median ms, capped at ${capMs}):`);
for (const key of Object.keys(results[0])) console.log(`  ${key.padEnd(24)} ${median(results.map((r) => r[key])).toFixed(0)}`);
