#!/usr/bin/env bash
# Shows the sample CIF file: `tools/demo.sh BUILD_DIR` (what `make run` does).
# In a window when a display is reachable, else in the terminal it runs in;
# otherwise headless, with every screen written as a PNG snapshot into BUILD_DIR/screens/.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
samples="$build/samples"
if [ ! -f "$samples/SAMPLE.CIF" ]; then
  echo "No sample pictures in $samples; build first (make run builds them)." >&2
  exit 1
fi
cd "$samples"

status=0
# Shown for a person: in a window when a display is reachable, else in this terminal.
if [ "${FENVIEW_SCREEN:-}" != none ] && { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { [ -t 0 ] && [ -t 1 ]; }; }; then
  echo "Showing $samples/SAMPLE.CIF: any key shows the next picture, Esc stops."
  "$build/fenview" SAMPLE.CIF || status=$?
else
  screens="$build/screens"
  rm -rf "$screens"
  # One Enter for each picture's pause.
  FENVIEW_SCREEN=none FENVIEW_SNAPSHOT="$screens" \
    "$build/fenview" SAMPLE.CIF <<< $'\r\r\r\r\r\r\r\r\r\r\r\r' || status=$?
  echo
  echo "No display or terminal here, so the run was headless: its screens are in $screens/"
  ls "$screens"
fi
# A run that reached its closing report ends with status 0; 1 is a fatal report.
if [ "$status" -ne 0 ]; then
  echo "fenview did not finish its run (exit status $status)." >&2
  exit 1
fi
