#!/usr/bin/env bash
# Configures and builds into ./build (BUILD_TYPE=Release|RelWithDebInfo|Debug; BUILD_DIR
# names another folder, e.g. build-asan for the sanitizer build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_type=${BUILD_TYPE:-RelWithDebInfo}
build_dir=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
