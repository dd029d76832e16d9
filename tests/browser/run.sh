#!/usr/bin/env bash
# tests/browser/run.sh BUILD: the studio page's tests in Debian's chromium, headless,
# against BUILD/fenpix and BUILD/samples. Installs the test's npm packages first
# when node_modules is missing or older than package-lock.json (npm ci; no browser
# is downloaded: the tests use /usr/bin/chromium).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
for need in "$build/fenpix" "$build/samples/SAMPLE.CIF"; do
  [ -e "$need" ] || { echo "browser tests: $need is missing; build first" >&2; exit 1; }
done
command -v "${CHROMIUM:-/usr/bin/chromium}" >/dev/null || { echo "browser tests: no chromium (make test-deps installs it)" >&2; exit 1; }
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
cd "$here"
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
  echo "cd tests/browser && npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock
fi
FENPIX_BUILD="$build" exec node node_modules/@playwright/test/cli.js test "${@:2}"
