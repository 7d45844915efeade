#!/usr/bin/env bash
# Fails naming every tracked C++ file that scripts/format.sh would change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/cpp_files.sh" |
  xargs -r -n 50 -P "${JOBS:-4}" "${CLANG_FORMAT:-clang-format-14}" --dry-run --Werror --style=file
