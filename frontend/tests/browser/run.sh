#!/usr/bin/env bash
# Builds the page when it is missing or older than its sources, then runs the browser tests
# against it (headless Chromium, a fake host, a static server on 127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
if [ ! -f dist/index.html ] || [ -n "$(find src public index.html vite.config.ts tsconfig.json package-lock.json -newer dist/index.html -print -quit)" ]; then
  npm run build --silent
fi
exec node --test --test-concurrency=1 tests/browser/*.test.mjs
