// Times get_candles of a cached 8,500-bar daily series in the page, through browser mode
// of the real binary (offline, headless Chromium). The store is seeded before start-up
// with 8,500 daily bars ending today, so the first call fills the series cache from it
// and every later call is answered from memory. Not a test.
//   node tests/browser/candles_bench.mjs [calls]
// The window bridge: xvfb-run -a build/src/startup/commands_candles_roundtrip window [calls]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { root, withBridgePage } from './quorvel.mjs';

const calls = process.argv[2] ?? '100';
const tool = process.env.QUORVEL_BENCH_BIN ?? join(root, 'build/src/startup/commands_candles_roundtrip');
const dir = mkdtempSync(join(tmpdir(), 'quorvel-candles-bench-'));
const data = join(dir, 'data');
mkdirSync(data, { mode: 0o700 });
execFileSync(tool, ['seed', data]);
const loop = execFileSync(tool, ['script', calls], { encoding: 'utf8' });

try {
  await withBridgePage(data, async (page) => console.log(`browser: ${await page.evaluate(`(async () => {${loop}})()`)}`));
} finally {
  rmSync(dir, { recursive: true, force: true });
}
