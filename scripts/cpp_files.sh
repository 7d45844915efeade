#!/usr/bin/env bash
# Prints the tracked C++ files, one a line, from the top of the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc' '*.c' '*.ipp'
