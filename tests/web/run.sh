#!/usr/bin/env bash
# Runs the browser tests (ctest's web_browser). Installs playwright-core from npm when it is
# missing (never a browser: the tests drive Debian's chromium). Exit 77 (skipped) while the site
# has not been built: platform/web/build.sh builds it, ./test does so before ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="${SALON_WEB_SITE:-$here/../../build-web/site}"
if [ ! -f "$site/salon.wasm" ]; then
  echo "no web build in $site (platform/web/build.sh makes it): skipped"
  exit 77
fi
if [ ! -f "$here/node_modules/playwright-core/package.json" ]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
cd "$here"
exec node --test --test-concurrency=1 .
