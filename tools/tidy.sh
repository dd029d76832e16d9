#!/usr/bin/env bash
# clang-tidy over the project's own sources, with the checks of .clang-tidy, on
# every core: the programs, the library, the tools and the tests (the fuzz targets
# only with --fuzz). Uses BUILD's compile_commands.json (the build writes it);
# configures BUILD first when it has none. Any warning fails the run.
#
#   tools/tidy.sh [--fuzz] [BUILD] [-- FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

with_fuzz=0
build=build
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz) with_fuzz=1 ;;
    --) shift; files=("$@"); break ;;
    *) build=$1 ;;
  esac
  shift
done
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
[ -n "$tidy" ] || { echo "tidy: clang-tidy is not installed (make tidy installs it)" >&2; exit 1; }

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The layers' include folders and the generated files are made at build time.
cmake --build "$build" -j "$jobs" >/dev/null

if [ ${#files[@]} -eq 0 ]; then
  folders='pictures|textures|platform|util|display|driver|fenpix|tools|bench|tests/unit|tests/e2e|tests/support'
  [ $with_fuzz -eq 1 ] && folders="$folders|tests/fuzz"
  mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$folders" <<'PY'
import json, re, sys
entries, root, folders = json.load(open(sys.argv[1])), sys.argv[2].rstrip("/") + "/", sys.argv[3]
pattern = re.compile(re.escape(root) + "(" + folders + ")/")
for f in sorted({e["file"] for e in entries}):
    if pattern.match(f):
        print(f)
PY
)
fi
[ ${#files[@]} -gt 0 ] || { echo "tidy: no sources found in $build/compile_commands.json" >&2; exit 1; }
echo "tidy: ${#files[@]} files, $jobs at a time"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Each file on its own clang-tidy, in parallel: through clang-tidy's own
# run-clang-tidy when it is there, else xargs; the output of each is kept whole.
status=0
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -n "$runner" ]; then
  # Its file arguments are patterns: each file's whole path, quoted.
  mapfile -t patterns < <(printf '%s\n' "${files[@]}" | sed -e 's/[][\.*^$+?(){}|]/\\&/g' -e 's/^/^/' -e 's/$/$/')
  "$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -quiet "${patterns[@]}" >"$log" 2>&1 || status=1
else printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -n 1 sh -c 'out=$("$0" -p "$1" --quiet "$2" 2>&1) || { printf "%s\n" "$out"; exit 1; }; case "$out" in *"warning:"*|*"error:"*) printf "%s\n" "$out"; exit 1;; esac' \
    "$tidy" "$build" >"$log" || status=1
fi
if [ $status -ne 0 ]; then
  grep -v -E '^clang-tidy(-[0-9]+)? .* -p=|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' "$log" >&2 || true
  echo "tidy: clang-tidy found problems (above)" >&2
  exit 1
fi
echo "tidy: clean"
