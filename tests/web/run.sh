#!/usr/bin/env bash
# Runs the browser tests: with no argument the chromium suite of the page and the app (ctest's
# web_browser), with "network" its downloads, offline and serving tests (web_network), with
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
# The chromium suite is two ctests, so that ctest runs them side by side: the page and the app
# (web_browser), and what the network does to it (web_network).
network=(downloads.test.mjs network.test.mjs serving.test.mjs)
case "${1:-}" in
  engines) files=(engines.test.mjs) ;;
  network) files=("${network[@]}") ;;
  "") files=()
      for f in *.test.mjs; do
        [[ " engines.test.mjs ${network[*]} " == *" $f "* ]] || files+=("$f")
      done ;;
  *) echo "usage: $0 [engines | network]" >&2; exit 2 ;;
esac
exec node --test --test-concurrency=1 "${files[@]}"
