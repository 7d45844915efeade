#!/usr/bin/env bash
# Sets up a fresh machine, builds everything, checks that every back-end include points
# down the floors and that the C++ files are formatted, and runs every test: the C++ tests
# (ctest), the page's unit tests (vitest, with the direction of its imports) and its
# formatting, the browser tests and the window smoke test; then checks that every option
# combination configures and runs the C++ tests under the sanitizers.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
BUILD_DIR="$root/build" "$root/scripts/build.sh" -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCHMARKS=ON || exit 1

status=0
run() {
  echo "== $*"
  "$@" || status=1
}
run python3 "$root/scripts/check_floors.py"
run python3 "$root/scripts/tests/check_floors_test.py"
run "$root/scripts/check_format.sh"
run ctest --test-dir "$root/build" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
if [ -f "$root/frontend/package.json" ]; then
  run bash -c "cd '$root/frontend' && npm test --silent"
  run bash -c "cd '$root/frontend' && npm run --silent format:check"
fi
# Every suite that starts the real binary has its run.sh under tests/ (found by pattern;
# tests/binary.sh points each at tests/offline.env).
for t in "$root"/frontend/tests/browser/run.sh "$root"/tests/*/run.sh; do
  [ -x "$t" ] && run "$t"
done
run "$root/scripts/check_options.sh"
run "$root/scripts/test_sanitizers.sh"
exit $status
