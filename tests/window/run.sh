#!/usr/bin/env bash
# Window smoke test under Xvfb: the window loads the embedded page, makes a bridge round
# trip, receives an event and has a 10 MiB argument echoed whole (QUORVEL_SMOKE_TEST=1
# prints "smoke: {json}"), and its snapshot shows what the page drew (a red marker square
# the smoke script adds).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../binary.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export NO_AT_BRIDGE=1
# timeout only stops a hang
out=$(env -u WAYLAND_DISPLAY QUORVEL_DATA_DIR="$tmp/data" QUORVEL_SMOKE_TEST=1 QUORVEL_TEST_EVENTS=1 QUORVEL_SMOKE_PINE=1 \
  QUORVEL_SMOKE_SNAPSHOT="$tmp/window.png" \
  timeout 120 xvfb-run -a -s "-screen 0 1440x900x24" "$bin")
line=$(grep '^smoke: ' <<<"$out" || true)
[ -n "$line" ] || { echo "no smoke line in: $out" >&2; exit 1; }
node - "${line#smoke: }" <<'JS'
const assert = require('node:assert/strict');
const r = JSON.parse(process.argv[2]);
assert.equal(r.title, 'Quorvel · 行情分析终端');
assert.equal(r.result.ok, true, JSON.stringify(r.result));
if (r.result.cmd === 'get_config') {
  assert.equal(typeof r.result.value.has_api_key, 'boolean');
  assert.ok(['light', 'dark'].includes(r.result.value.theme));
} else {
  assert.equal(r.result.cmd, 'get_provider_health');
  assert.deepEqual(r.result.value.map((row) => row.provider),
    ['tickflow', 'tencent', 'yahoo', 'fuyao', 'sina_cn_minute', 'binance', 'okx', 'sina_global']);
  assert.deepEqual(Object.keys(r.result.value[0]),
    ['provider', 'available', 'consecutive_failures', 'cooldown_remaining_secs', 'last_latency_ms', 'last_error']);
}
assert.deepEqual(r.event, { event: 'smoke-test', payload: { n: 1 } });
// The Pine worker in the window: its own policy, the engine runs, no network API left.
assert.match(r.pine.header, /connect-src 'none'/, JSON.stringify(r.pine));
assert.match(r.pine.header, /script-src 'self' 'unsafe-eval'/);
assert.equal(r.pine.rsi.ok, true, JSON.stringify(r.pine.rsi));
assert.equal(typeof r.pine.rsi.last[0], 'number');
// Scripts reaching JavaScript through a value's constructor are refused before they run.
for (const run of [r.pine.probe, r.pine.csp]) {
  assert.equal(run.ok, false, JSON.stringify(run));
  assert.match(run.error, /不允许访问成员 “constructor”/);
}
console.log(`pine in the window: ${JSON.stringify(r.pine)}`);
assert.deepEqual(r.large, { ok: true, bytes: 10485760, whole: true }, 'a 10 MiB argument and answer cross whole');
JS
read -r width height colours < <(identify -format '%w %h %k\n' "$tmp/window.png")
marker=$(convert "$tmp/window.png" -format '%[hex:p{20,20}]' info:)
echo "snapshot ${width}x${height}, $colours colours, marker $marker"
[ "$width" -ge 1024 ] && [ "$height" -ge 640 ] || { echo "snapshot smaller than the window's minimum" >&2; exit 1; }
[ "${marker:0:6}" = F23645 ] || { echo "the snapshot does not show what the page drew" >&2; exit 1; }
echo "window smoke test passed"
