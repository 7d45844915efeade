#!/usr/bin/env bash
# Builds the page into the build folder (QUORVEL_PAGE_DIR, else build/page) when it is
# missing or older than its sources, then runs the browser tests against it (headless
# Chromium, a fake host, a static server on 127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/../.."
export QUORVEL_PAGE_DIR=${QUORVEL_PAGE_DIR:-$(cd .. && pwd)/build/page}
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
if [ ! -f "$QUORVEL_PAGE_DIR/index.html" ] || [ -n "$(find src public index.html vite.config.ts tsconfig.json package-lock.json -newer "$QUORVEL_PAGE_DIR/index.html" -print -quit)" ]; then
  QUORVEL_PAGE_OUT_DIR=$QUORVEL_PAGE_DIR npm run build --silent
fi
exec node --test --test-concurrency=1 tests/browser/*.test.mjs
