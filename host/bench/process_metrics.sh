#!/usr/bin/env bash
# Start-up time and idle memory of the built binary (not a test; prints numbers).
#   host/bench/process_metrics.sh [binary]   default: build/quorvel
# Window: time from exec to the page's first bridge answer (QUORVEL_SMOKE_TEST=1), and the
# resident memory of the process and its web-view helpers after 5 s idle. Browser mode:
# time to the printed address and to the first page served, and resident memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
QUORVEL_BIN=${1:-${QUORVEL_BIN:-}}
source "$root/tests/binary.sh"
runs=${RUNS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export NO_AT_BRIDGE=1 QUORVEL_DATA_DIR="$tmp/data"

# kB of resident memory of a process and all its descendants
tree_rss() {
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" || true); do
    [ "$pid" = "$1" ] || { total=$((total + $(tree_rss "$pid"))); continue; }
    total=$((total + $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

window_metrics() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    QUORVEL_SMOKE_TEST=1 "$bin" | grep -m1 -q '^smoke: '
    end=$(date +%s%N)
    echo "window: first page answer after $(((end - start) / 1000000)) ms"
  done
  "$bin" >/dev/null &
  local pid=$!
  sleep 5
  echo "window: resident memory after 5 s idle: process $(awk '/^VmRSS/ {print $2}' /proc/$pid/status) kB, with web-view helpers $(tree_rss $pid) kB"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
if [ "${QUORVEL_METRICS_PART:-}" = window ]; then
  window_metrics
  exit 0
fi
if [ "${SKIP_WINDOW:-0}" != 1 ]; then
  QUORVEL_METRICS_PART=window QUORVEL_BIN=$bin xvfb-run -a -s "-screen 0 1440x900x24" "$0"
fi

for i in $(seq "$runs"); do
  rm -f "$tmp/url"
  start=$(date +%s%N)
  QUORVEL_URL_FILE="$tmp/url" "$bin" --browser >/dev/null &
  pid=$!
  until [ -s "$tmp/url" ]; do sleep 0.005; done
  ready=$(date +%s%N)
  url=$(sed 's/^Open //' "$tmp/url")
  curl -s -c "$tmp/jar" -o /dev/null "$url"
  curl -s -b "$tmp/jar" -o /dev/null "${url%%\?*}"
  served=$(date +%s%N)
  echo "browser: address after $(((ready - start) / 1000000)) ms, first page after $(((served - start) / 1000000)) ms"
  if [ "$i" = "$runs" ]; then
    sleep 2
    echo "browser: resident memory idle: $(awk '/^VmRSS/ {print $2}' /proc/$pid/status) kB"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
