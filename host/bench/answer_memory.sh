#!/usr/bin/env bash
# Resident memory of browser mode around large answers (not a test; prints numbers):
# idle, right after the calls, and 5 s later. Each call is compute_indicators with 20,000
# candles in its arguments (a 2.7 MB frame) and seven indicators (a 9.8 MB answer), sent
# by build/host/host_bridge_roundtrip's raw client.
#   host/bench/answer_memory.sh [calls]   default 10; QUORVEL_BIN picks the binary
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/binary.sh"
tool=${QUORVEL_BENCH_BIN:-$root/build/host/host_bridge_roundtrip}
calls=${1:-10}
tmp=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
node - >"$tmp/frame.json" <<'JS'
const candles = [];
let p = 100;
for (let i = 0; i < 20000; i++) {
  const o = p;
  p = Math.max(1, p + Math.sin(i * 0.37) * 1.5 + (((i * 7919) % 13) - 6) * 0.1);
  const t = 1500000000 + i * 86400;
  candles.push({ time: t, date_ms: t * 1000, open: +o.toFixed(2), high: +(Math.max(o, p) + 0.5).toFixed(2),
    low: +(Math.min(o, p) - 0.5).toFixed(2), close: +p.toFixed(2), volume: 100000 + (i % 977) * 31, turnover: 1e7 + i });
}
const requests = ['MA', 'EMA', 'BOLL', 'MACD', 'KDJ', 'RSI', 'KC'].map((kind, i) => ({ id: `ind_${i}`, kind, pane: 'main', params: {} }));
process.stdout.write(JSON.stringify({ cmd: 'compute_indicators', args: { thscode: '300750.SZ', timeframe: '1d',
  adjust: 'forward', requests, upColor: '#089981', downColor: '#f23645', candles, cutoffIndex: null } }));
JS
QUORVEL_DATA_DIR="$tmp/data" QUORVEL_URL_FILE="$tmp/url" "$bin" --browser >/dev/null 2>"$tmp/err" &
pid=$!
until [ -s "$tmp/url" ]; do sleep 0.05; done
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 3
echo "idle: $(rss) kB"
before=$(cpu)
"$tool" call "$(sed 's/^Open //' "$tmp/url")" "$tmp/frame.json" "$calls"
echo "CPU of the back end: $(( ($(cpu) - before) * 1000 / $(getconf CLK_TCK) / calls )) ms a call"
echo "right after $calls calls: $(rss) kB"
sleep 5
echo "5 s later: $(rss) kB"
