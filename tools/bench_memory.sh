#!/usr/bin/env bash
# Peak memory of the readers and of a conversion, above an empty C++ program built
# the same way (bench/empty_program.cpp), from the peak resident size that
# /usr/bin/time reports (the least of a few runs):
#   cif       one load of a CIF file of 100 compressed 320 x 200 pictures (bench/memory_probe.cpp)
#   texture   one load of a texture file of 100 pictures of 320 x 200
# each against the pixel bytes the load leaves held, with the goal of 1.25 times those;
#   convert   fenview SMALL.210 /N /S:1 /B:OUT1.PCX, answering y to the picture and to
#             the backup, SMALL.210 being the sample texture file
#   convert 2G  the same into BIG.210, the sample followed by 2 GiB of trailing bytes
#             (a sparse file): its time, and its peak against the sample's own.
#             Left out when BENCH_MEMORY_BIG=0.
#
#   tools/bench_memory.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to run in (default: a new one under TMPDIR or /tmp); the
# conversion needs about 4 GiB free there (the backup and the new file are written out).
set -euo pipefail
build=$(cd "${1:?usage: bench_memory.sh BUILD_DIR}" && pwd)
fenview="$build/fenview"
empty="$build/bench/empty_program"
probe="$build/bench/memory_probe"
samples="$build/make_samples"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenview" "$empty" "$probe" "$samples"
[ -x /usr/bin/time ] || { echo "bench_memory: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }

bench_work_folder fenview-memory
cd "$work"
"$probe" files .
export FENVIEW_SCREEN=none

# The least peak resident size (KiB) of a few runs of a command; its output goes to run.out.
peak_kib() {
  local least=""
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o run.rss "$@" >run.out 2>run.err </dev/null || {
      echo "bench_memory: $* failed:" >&2
      tail -5 run.err >&2
      exit 1
    }
    local kib
    kib=$(tail -1 run.rss)
    if [ -z "$least" ] || [ "$kib" -lt "$least" ]; then least=$kib; fi
  done
  echo "$least"
}

empty_kib=$(peak_kib "$empty")
echo "peak memory above an empty program ($empty_kib KiB), least of 3 runs"
printf '%-10s %14s %14s %8s %8s\n' "load" "peak above" "pixels held" "ratio" "goal"
row() {
  local name=$1 above=$2 held=$3 goal=$4
  printf '%-10s %14d %14d %8s %8s\n' "$name" "$above" "$held" \
    "$(awk -v a="$above" -v h="$held" 'BEGIN { printf "%.2f", a / h }')" "$goal"
}
for load in cif texture; do
  file=MEM.CIF
  [ "$load" = texture ] && file=MEM.210
  kib=$(peak_kib "$probe" "$load" "$file")
  row "$load" $(( (kib - empty_kib) * 1024 )) "$(cat run.out)" 1.25
done
kib=$(peak_kib "$probe" none)
echo "goal: each load's peak at most 1.25 times the pixel bytes it holds"
echo "(the probe itself, loading nothing: $(( (kib - empty_kib) * 1024 )) bytes above the empty program)"

if [ "${BENCH_MEMORY_BIG:-1}" != 0 ]; then
  "$samples" samples >/dev/null
  cp samples/TEXTURE.210 samples/MAP.PAL .
  printf 'y' >export.keys
  "$fenview" TEXTURE.210 /N /B:OUT.PCX <export.keys >/dev/null 2>&1 || true
  [ -s OUT1.PCX ] || { echo "bench_memory: the sample's first picture was not exported" >&2; exit 1; }
  # The sample's pixel bytes (every table entry's picture), from the probe.
  held=$("$probe" texture TEXTURE.210)
  printf 'yy' >convert.keys
  # One conversion of `file` (removed after, with its backup): its peak and seconds.
  convert() {
    local file=$1 status=0 start end
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o run.rss "$fenview" "$file" /N /S:1 /B:OUT1.PCX <convert.keys >run.out 2>&1 || status=$?
    end=$(date +%s.%N)
    rm -f "$file" "${file%.*}.BAK"
    if ! grep -q "successfully written" run.out; then
      echo "bench_memory: the conversion of $file did not do its work (status $status):" >&2
      tail -5 run.out >&2
      exit 1
    fi
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
    kib=$(tail -1 run.rss)
  }
  cp TEXTURE.210 SMALL.210
  convert SMALL.210
  small_seconds=$seconds small_above=$(( (kib - empty_kib) * 1024 ))
  cp TEXTURE.210 BIG.210
  truncate -s +2G BIG.210
  convert BIG.210
  big_above=$(( (kib - empty_kib) * 1024 ))
  echo
  echo "conversions into the sample texture file ($(stat -c %s TEXTURE.210) bytes, $held pixel bytes)"
  printf '%-22s %10s %14s\n' "conversion" "seconds" "peak above"
  printf '%-22s %10s %14d\n' "the sample" "$small_seconds" "$small_above"
  printf '%-22s %10s %14d\n' "the sample + 2 GiB" "$seconds" "$big_above"
  echo "goal: the 2 GiB file's peak near the sample's, not near the file's size"
fi

