#!/usr/bin/env bash
# Sets up a fresh machine, builds and starts the terminal: a window when a display is
# present, else browser mode (it prints the address to open).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QUORVEL_BUILD_TESTS=OFF "$root/scripts/build.sh" -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCHMARKS=OFF
exec "$root/build/quorvel" "$@"
