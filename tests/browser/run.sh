#!/usr/bin/env bash
# Browser-mode test: headless Chromium (/usr/bin/chromium, never downloaded) against the
# built binary.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../binary.sh"
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
QUORVEL_BIN=$bin exec node --test ./*.test.mjs
