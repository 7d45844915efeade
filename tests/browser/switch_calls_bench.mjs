// Round trips of the calls a symbol switch sends, through browser mode of the real binary
// (offline, headless Chromium), alone and with the quote poll sent beside them. Not a test.
//   node tests/browser/switch_calls_bench.mjs [runs] [--bars=1000]
// The store holds that many daily bars of two instruments (seeded before start-up); each
// run switches to the other one: set_chart_context, get_chart_events, get_candles,
// compute_indicators (five indicators, in columns), get_drawings and get_symbol_note sent
// at once, as the page does, then, in the second set, poll_snapshots_now with them.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { root, withBridgePage } from './quorvel.mjs';

const runs = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 15);
const barsArg = process.argv.find((a) => a.startsWith('--bars='));
const BARS = barsArg ? Number(barsArg.slice(7)) : 1000;
const CODES = ['300750.SZ', '600519.SH'];
const tool = process.env.QUORVEL_BENCH_BIN ?? join(root, 'build/src/startup/commands_candles_roundtrip');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = mkdtempSync(join(tmpdir(), 'quorvel-switch-calls-bench-'));
const data = join(dir, 'data');
mkdirSync(data, { mode: 0o700 });
for (const code of CODES) execFileSync(tool, ['seed', data, code, String(BARS)]);
try {
  const times = await withBridgePage(data, (page) => page.evaluate(
    async ({ runs, codes }) => {
      const bridge = window.__quorvelBridge;
      const requests = [
        { id: 'ma', kind: 'MA', pane: 'main', params: {} },
        { id: 'boll', kind: 'BOLL', pane: 'main', params: {} },
        { id: 'macd', kind: 'MACD', pane: 'sub', params: {} },
        { id: 'rsi', kind: 'RSI', pane: 'sub', params: {} },
        { id: 'kdj', kind: 'KDJ', pane: 'sub', params: {} },
      ];
      const oneSwitch = async (thscode, poll) => {
        const ctx = { thscode, timeframe: '1d', adjust: 'forward' };
        const t0 = performance.now();
        const at = (p) => p.then(() => performance.now() - t0);
        const calls = {
          set_chart_context: at(bridge.invoke('set_chart_context', ctx)),
          get_chart_events: at(bridge.invoke('get_chart_events', { thscode })),
          get_candles: at(bridge.invoke('get_candles', { ...ctx, forceRefresh: false })),
          compute_indicators: at(
            bridge.invoke('compute_indicators', { ...ctx, requests, upColor: '#089981', downColor: '#f23645', cutoffIndex: null, format: 'columns' }),
          ),
          get_drawings: at(bridge.invoke('get_drawings', { symbol: thscode })),
          get_symbol_note: at(bridge.invoke('get_symbol_note', { symbol: thscode })),
        };
        if (poll) calls.poll_snapshots_now = at(bridge.invoke('poll_snapshots_now', { extraCodes: null }));
        const out = {};
        for (const [k, p] of Object.entries(calls)) out[k] = await p;
        out['bars and indicators'] = Math.max(out.get_candles, out.compute_indicators);
        return out;
      };
      // Both series in the back end's memory first, as after the first visit.
      for (const c of codes) await oneSwitch(c, false);
      const result = { alone: [], 'with the quote poll': [] };
      for (let i = 0; i < runs; i++) {
        result.alone.push(await oneSwitch(codes[i % 2], false));
        await new Promise((r) => setTimeout(r, 50));
        result['with the quote poll'].push(await oneSwitch(codes[(i + 1) % 2], true));
        await new Promise((r) => setTimeout(r, 50));
      }
      return result;
    },
    { runs, codes: CODES },
  ));
  console.log(`${BARS.toLocaleString('en')} stored bars, ${runs} switches each; medians from sending the switch's calls to each answer:`);
  for (const [set, list] of Object.entries(times)) {
    console.log(`  ${set}:`);
    for (const k of Object.keys(list[0])) console.log(`    ${k}: ${median(list.map((x) => x[k])).toFixed(2)} ms`);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
