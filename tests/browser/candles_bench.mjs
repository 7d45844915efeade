// Times get_candles of a cached 8,500-bar daily series in the page, through browser mode
// of the real binary (offline, headless Chromium). The store is seeded before start-up
// with 8,500 daily bars ending today, so the first call fills the series cache from it
// and every later call is answered from memory. Not a test.
//   node tests/browser/candles_bench.mjs [calls]
// The window bridge: xvfb-run -a build/src/commands/commands_candles_roundtrip window [calls]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, startQuorvel, until } from './quorvel.mjs';

const calls = Number(process.argv[2] ?? 100);
const dir = mkdtempSync(join(tmpdir(), 'quorvel-candles-bench-'));
const data = join(dir, 'data');
mkdirSync(data, { mode: 0o700 });
// The candle table as the store creates it; the store adds the rest at start-up.
execFileSync('python3', ['-c', `
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
db.execute("""CREATE TABLE IF NOT EXISTS candles_cache (thscode TEXT NOT NULL, adjust TEXT NOT NULL,
  date_ms INTEGER NOT NULL, time_sec INTEGER NOT NULL, open REAL NOT NULL, high REAL NOT NULL,
  low REAL NOT NULL, close REAL NOT NULL, volume REAL NOT NULL, turnover REAL NOT NULL,
  PRIMARY KEY (thscode, adjust, date_ms))""")
day = 86400000
today = (int(time.time() * 1000) + 28800000) // day * day - 28800000
rows = []
for i in range(8500):
    d = today - (8499 - i) * day
    c = 100 + (i % 977) * 0.37
    rows.append(("600519.SH", "unified:forward", d, d // 1000, c - 0.5, c + 1.25, c - 2, c, 1e6 + i, 1e8 + i))
db.executemany("INSERT INTO candles_cache VALUES (?,?,?,?,?,?,?,?,?,?)", rows)
db.commit()
`, join(data, 'tamsek.sqlite3')]);

const run = await startQuorvel({ QUORVEL_DATA_DIR: data });
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const first = await context.newPage();
  await first.goto(run.url);
  await until('the bridge', () => first.evaluate(() => typeof window.__quorvelBridge?.invoke === 'function'));
  const result = await first.evaluate(async (n) => {
    const bridge = window.__quorvelBridge;
    const args = { thscode: '600519.SH', timeframe: '1d', adjust: 'forward', forceRefresh: false };
    const warm = await bridge.invoke('get_candles', args);
    for (let i = 0; i < 5; i++) await bridge.invoke('get_candles', args);
    const times = [];
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      await bridge.invoke('get_candles', args);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return { bars: warm.candles.length, source: warm.source, median_ms: at(0.5), p90_ms: at(0.9), min_ms: times[0] };
  }, calls);
  console.log(`browser: ${JSON.stringify(result)}`);
} finally {
  await browser.close();
  run.stop();
  rmSync(dir, { recursive: true, force: true });
}
