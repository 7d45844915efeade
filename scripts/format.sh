#!/usr/bin/env bash
# Formats every tracked C++ file in place with the checked-in .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/cpp_files.sh" | xargs -r -n 50 -P "${JOBS:-4}" "${CLANG_FORMAT:-clang-format-14}" -i --style=file
