#!/usr/bin/env bash
# Builds the C++ tests with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, into
# build-asan, or SANITIZE_BUILD_DIR) and runs them: a memory error, a leak or undefined
# behaviour fails the test that meets it. Extra arguments go to the configure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SANITIZE_BUILD_DIR:-$root/build-asan}
BUILD_DIR=$build_dir BUILD_TYPE=Debug "$root/scripts/build.sh" -DQUORVEL_SANITIZE=ON \
  -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCHMARKS=OFF -DQUORVEL_BUILD_FRONTEND=OFF "$@"
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
exec ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
