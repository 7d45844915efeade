#!/usr/bin/env bash
# Configures the build with every combination of the test and benchmark options (each in
# a temporary folder, nothing built); fails naming each combination that does not configure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tests in ON OFF; do
  for benchmarks in ON OFF; do
    name="tests=$tests benchmarks=$benchmarks"
    dir="$tmp/tests-$tests-benchmarks-$benchmarks"
    ( cmake -S "$root" -B "$dir" -G Ninja -DQUORVEL_BUILD_TESTS=$tests -DQUORVEL_BUILD_BENCHMARKS=$benchmarks \
        >"$dir.log" 2>&1 || { echo "does not configure with $name:"; cat "$dir.log"; exit 1; } ) &
  done
done
status=0
for job in $(jobs -p); do wait "$job" || status=1; done
[ $status -eq 0 ] && echo "every option combination configures"
exit $status
