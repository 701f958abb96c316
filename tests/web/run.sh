#!/usr/bin/env bash
# Runs the browser tests: with no argument the chromium suite (ctest's web_browser), with
# "engines" the main journeys in chromium, Firefox ESR and WebKitGTK (ctest's web_engines,
# engines.test.mjs). Installs playwright-core, puppeteer-core and selenium-webdriver from npm
# when one is missing (never a browser: the tests drive Debian's chromium, firefox-esr and
# WebKitWebDriver's MiniBrowser). Exit 77 (skipped) while the site has not been built:
# platform/web/build.sh builds it, ./test does so before ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
site="${SALON_WEB_SITE:-$here/../../build-web/site}"
if [ ! -f "$site/salon.wasm" ]; then
  echo "no web build in $site (platform/web/build.sh makes it): skipped"
  exit 77
fi
# ctest runs web_browser and web_engines side by side: one installs, the other waits for it.
exec 9>"${TMPDIR:-/tmp}/salon-web-npm.$(id -u).lock"
flock 9
for package in playwright-core puppeteer-core selenium-webdriver; do
  if [ ! -f "$here/node_modules/$package/package.json" ]; then
    (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 \
      npm ci --no-audit --no-fund --silent)
    break
  fi
done
flock -u 9
exec 9>&-
cd "$here"
case "${1:-}" in
  engines) files=(engines.test.mjs) ;;
  "") files=()
      for f in *.test.mjs; do [ "$f" = engines.test.mjs ] || files+=("$f"); done ;;
  *) echo "usage: $0 [engines]" >&2; exit 2 ;;
esac
exec node --test --test-concurrency=1 "${files[@]}"
