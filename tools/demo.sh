#!/usr/bin/env bash
# Runs fenview on the sample CIF file: `tools/demo.sh BUILD_DIR` (what `make run` does).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
samples="$build/samples"
if [ ! -f "$samples/SAMPLE.CIF" ]; then
  echo "No sample pictures in $samples; build first (make run builds them)." >&2
  exit 1
fi
cd "$samples"
# The font is found beside the program as well; a copy here keeps the demo self-contained.
[ -f "$build/smalthin.fnt" ] && cp -f "$build/smalthin.fnt" .
# Without the window, the pictures are listed on the console; Enter moves on to the next.
status=0
"$build/fenview" SAMPLE.CIF /N <<< $'\r\r\r\r\r\r\r\r\r\r\r\r' || status=$?
# A run that reached its closing report ends with status 1; 0 is a fatal report or the help.
if [ "$status" -ne 1 ]; then
  echo "fenview did not finish its run (exit status $status)." >&2
  exit 1
fi
