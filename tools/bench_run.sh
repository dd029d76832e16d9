#!/usr/bin/env bash
# Times whole runs of fenview against an empty C++ program built the same way,
# or against another run of fenview, both started in turn in the same loop
# (bench/run_timer.cpp), and prints the medians and their ratio:
#   start      fenview --version: the start-up alone (the C++ runtime, the libraries)
#   export     fenview X.IMG /N /B:OUT.PCX, answering y (OUT.PCX removed before each run)
#   export2k   the same export in a folder of 2,000 other files, against the export
#              in the small folder
#   listing    fenview LIST.CIF /N, 100 pictures of 320 x 200, a key for each
#   texture    fenview TEX100.210 /N, 100 pictures of 256 x 256, a key for each
#   unmatched  fenview TARGET.CIF /N /S:E /B:SAME.PCX, answering y, then n to the
#              backup: a PCX file in the game's palette
#   convert    fenview TARGET.CIF /N /S:E /B:IN.PCX, answering y, y to matching the
#              colours of IN.PCX's palette, then n to the backup, against the
#              unmatched conversion (TARGET.CIF put back before each run)
# Each line ends with its goal where it has one. The peak memory of the runs is
# tools/bench_memory.sh's.
#
#   tools/bench_run.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to run in (default: a new one under TMPDIR or /tmp);
# the export and the conversion end with an fsync, so the file system matters
# (the export's goal is for tmpfs: BENCH_RUN_DIR=/dev/shm).
# BENCH_CPU picks the core (default 2), BENCH_ROUNDS the runs of each (200).
set -euo pipefail
build=$(cd "${1:?usage: bench_run.sh BUILD_DIR}" && pwd)
fenview="$build/fenview"
empty="$build/bench/empty_program"
timer="$build/bench/run_timer"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenview" "$empty" "$timer" "$build/bench/make_bench_files"

bench_work_folder fenview-run
cd "$work"
"$build/bench/make_bench_files" .
cp TARGET.CIF TARGET.ORIG
# The 2,000-file folder: the export's files among 2,000 others, names as a game's
# folder holds them.
mkdir BIG
cp X.IMG MAP.PAL BIG/
(cd BIG && touch $(printf 'PIC%04d.CIF ' $(seq 1 1000)) $(printf 'tex%04d.pcx ' $(seq 1 1000)))
printf 'y' >export.keys
printf '%100s' '' >list.keys
printf 'yyn' >convert.keys
printf 'yn' >unmatched.keys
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
(cd BIG && check "2,000-file export" ../export.keys "Heap OK" "$fenview" X.IMG /N /B:OUT.PCX)
[ -s BIG/OUT.PCX ] || { echo "bench_run: the 2,000-file export wrote no OUT.PCX" >&2; exit 1; }
rm -f BIG/OUT.PCX
check listing list.keys "#100 of 100" "$fenview" LIST.CIF /N
check "texture listing" list.keys "#100 of 100" "$fenview" TEX100.210 /N
check convert convert.keys "Matched by colour" "$fenview" TARGET.CIF /N /S:E /B:IN.PCX
cp TARGET.ORIG TARGET.CIF
check "unmatched conversion" unmatched.keys "successfully written" "$fenview" TARGET.CIF /N /S:E /B:SAME.PCX
if "$fenview" TARGET.CIF /N /S:E /B:SAME.PCX <unmatched.keys 2>&1 | grep -q "differs from"; then
  echo "bench_run: SAME.PCX's palette is not the game's" >&2
  exit 1
fi
cp TARGET.ORIG TARGET.CIF

pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "${BENCH_CPU:-2}")
rounds=${BENCH_ROUNDS:-200}
echo "whole runs in $(df -T . | awk 'NR == 2 { print $2 }') ($work), $rounds rounds, medians"
printf '%-10s %12s %12s %8s   %s\n' "run" "fenview" "against" "ratio" "goal"
# time_run NAME GOAL KEYS PREPARE [TIMER OPTIONS...] -- FENVIEW ARGS...
# (the baseline is the empty program unless the options give one with -b)
time_run() {
  local name=$1 goal=$2 keys=$3 prepare=$4
  shift 4
  local base=() against=(-b "$empty")
  while [ "$1" != "--" ]; do
    [ "$1" = -b ] && against=()
    base+=("$1")
    shift
  done
  shift
  base+=("${against[@]}")
  local line
  line=$("${pin[@]}" "$timer" -n "$rounds" -w 20 -i "$keys" -p "$prepare" "${base[@]}" -- "$fenview" "$@")
  printf '%-10s %s   %s\n' "$name" "$line" "$goal"
}
time_run start "" none.keys "" -- --version
time_run export "at most 1.5x the empty program (tmpfs)" export.keys "rm -f OUT.PCX" -- X.IMG /N /B:OUT.PCX
time_run export2k "" export.keys "rm -f BIG/OUT.PCX" -d BIG -- X.IMG /N /B:OUT.PCX
time_run export2k "at most 1.1x the small folder's (against: export)" export.keys "rm -f OUT.PCX BIG/OUT.PCX" \
  -b "$fenview" -a X.IMG -a /N -a /B:OUT.PCX -d BIG -- X.IMG /N /B:OUT.PCX
time_run listing "" list.keys "" -- LIST.CIF /N
time_run texture "" list.keys "" -- TEX100.210 /N
time_run unmatched "" unmatched.keys "cp TARGET.ORIG TARGET.CIF" -- TARGET.CIF /N /S:E /B:SAME.PCX
time_run convert "" convert.keys "cp TARGET.ORIG TARGET.CIF" -- TARGET.CIF /N /S:E /B:IN.PCX
time_run convert "at most 1.3x the unmatched conversion (against: unmatched)" convert.keys "cp TARGET.ORIG TARGET.CIF" \
  -b "$fenview" -a TARGET.CIF -a /N -a /S:E -a /B:SAME.PCX -j unmatched.keys -- TARGET.CIF /N /S:E /B:IN.PCX
