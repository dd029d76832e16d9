#!/usr/bin/env bash
# Times whole runs of fenview against an empty C++ program built the same way,
# both started in turn in the same loop (bench/run_timer.cpp), and prints the
# medians and their ratio:
#   start     fenview --version: the start-up alone (the C++ runtime, the libraries)
#   export    fenview X.IMG /N /B:OUT.PCX, answering y (OUT.PCX removed before each run)
#   listing   fenview LIST.CIF /N, 100 pictures of 320 x 200, a key for each
#   convert   fenview TARGET.CIF /N /S:E /B:IN.PCX, answering y, y to matching the colours
#             of IN.PCX's palette, then n to the backup
#             (TARGET.CIF put back before each run)
# Then the peak memory of the runs that hold the most pictures, above the empty
# program's (bench/peak_memory.cpp), as a share of the pixel bytes they hold:
#   list CIF      fenview LIST.CIF /N (100 x 64,000 pixel bytes)
#   list texture  fenview TEX100.210 /N (100 pictures of 256 x 256, 6,553,600 pixel bytes)
#
#   tools/bench_run.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to run in (default: a new one under TMPDIR or /tmp);
# the export and the conversion end with an fsync, so the file system matters.
# BENCH_CPU picks the core (default 2), BENCH_ROUNDS the runs of each (200),
# BENCH_MEMORY_RUNS the runs of each memory case (5).
set -euo pipefail
build=$(cd "${1:?usage: bench_run.sh BUILD_DIR}" && pwd)
fenview="$build/fenview"
empty="$build/bench/empty_program"
timer="$build/bench/run_timer"
peak="$build/bench/peak_memory"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenview" "$empty" "$timer" "$peak" "$build/bench/make_bench_files"

bench_work_folder fenview-run
cd "$work"
"$build/bench/make_bench_files" .
cp TARGET.CIF TARGET.ORIG
printf 'y' >export.keys
printf '%100s' '' >list.keys
printf 'yyn' >convert.keys
export FENVIEW_SCREEN=none

# Each run once, checked, before anything is timed.
check() {
  local what=$1 keys=$2 want=$3
  shift 3
  local out status=0
  out=$("$@" <"$keys" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || ! grep -q -- "$want" <<<"$out"; then
    echo "bench_run: the $what run did not do its work (status $status):" >&2
    echo "$out" | tail -5 >&2
    exit 1
  fi
}
: >none.keys
check start none.keys "FENVIEW version" "$fenview" --version
check export export.keys "Heap OK" "$fenview" X.IMG /N /B:OUT.PCX
[ -s OUT.PCX ] || { echo "bench_run: the export run wrote no OUT.PCX" >&2; exit 1; }
rm -f OUT.PCX
check listing list.keys "#100 of 100" "$fenview" LIST.CIF /N
check "texture listing" list.keys "#100 of 100" "$fenview" TEX100.210 /N
check convert convert.keys "successfully written" "$fenview" TARGET.CIF /N /S:E /B:IN.PCX
cp TARGET.ORIG TARGET.CIF

pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "${BENCH_CPU:-2}")
rounds=${BENCH_ROUNDS:-200}
echo "whole runs in $(df -T . | awk 'NR == 2 { print $2 }') ($work), $rounds rounds, medians"
printf '%-10s %12s %12s %8s\n' "run" "fenview" "empty" "ratio"
time_run() {
  local name=$1 keys=$2 prepare=$3
  shift 3
  printf '%-10s ' "$name"
  "${pin[@]}" "$timer" -n "$rounds" -w 20 -i "$keys" -p "$prepare" -b "$empty" -- "$fenview" "$@"
}
time_run start none.keys "" --version
time_run export export.keys "rm -f OUT.PCX" X.IMG /N /B:OUT.PCX
time_run listing list.keys "" LIST.CIF /N
time_run convert convert.keys "cp TARGET.ORIG TARGET.CIF" TARGET.CIF /N /S:E /B:IN.PCX
echo "target: the export run within 1.5 times the empty program"

# A case a line: name, key file, the pixel bytes the run holds, then fenview's arguments.
echo
echo "peak memory, medians of ${BENCH_MEMORY_RUNS:-5} runs (MB = 10^6 bytes)"
printf '%-13s %11s %11s %11s %8s\n' "run" "fenview" "empty" "above" "/pixels"
memory_run() {
  local name=$1 keys=$2 held=$3
  shift 3
  printf '%-13s ' "$name"
  "$peak" -n "${BENCH_MEMORY_RUNS:-5}" -i "$keys" -s "$held" -b "$empty" -- "$fenview" "$@"
}
memory_run "list CIF" list.keys 6400000 LIST.CIF /N
memory_run "list texture" list.keys 6553600 TEX100.210 /N
echo "target: at most 1.25 times the pixel bytes held above the empty program"
