#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test: the C++ tests (ctest),
# the page's unit tests (vitest), the browser tests and the window smoke test.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCHMARKS=ON || exit 1

status=0
run() {
  echo "== $*"
  "$@" || status=1
}
run ctest --test-dir "$root/build" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
if [ -f "$root/frontend/package.json" ]; then
  run bash -c "cd '$root/frontend' && npm test --silent"
fi
for t in "$root"/frontend/tests/browser/run.sh "$root"/tests/browser/run.sh "$root"/tests/window/run.sh; do
  [ -x "$t" ] && run "$t"
done
exit $status
