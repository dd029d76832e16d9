#!/usr/bin/env bash
# Peak memory of the readers and of a conversion, above an empty C++ program built
# the same way (bench/empty_program.cpp), from the peak resident size that
# /usr/bin/time reports (the least of a few runs):
#   cif       one load of a CIF file of 100 compressed 320 x 200 pictures (bench/memory_probe.cpp)
#   texture   one load of a texture file of 100 pictures of 320 x 200
# each against the pixel bytes the load leaves held, with the goal of 1.25 times those;
#   convert   fenview BIG.210 /N /S:1 /B:OUT1.PCX, answering y to the picture and to the
#             backup, where BIG.210 is the sample texture file followed by 2 GiB of
#             trailing bytes (a sparse file); its time and peak, against the sample's
#             pixel bytes. Left out when BENCH_MEMORY_BIG=0.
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
for program in "$fenview" "$empty" "$probe" "$samples"; do
  [ -x "$program" ] || { echo "no $program; build with -DFENVIEW_BENCH=ON" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench_memory: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }

if [ -n "${BENCH_RUN_DIR:-}" ]; then
  mkdir -p "$BENCH_RUN_DIR"
  work=$(mktemp -d "$BENCH_RUN_DIR/fenview-memory-XXXXXX")
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/fenview-memory-XXXXXX")
fi
trap 'rm -rf "$work"' EXIT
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

if [ "${BENCH_MEMORY_BIG:-1}" != 0 ]; then
  "$samples" samples >/dev/null
  cp samples/TEXTURE.210 samples/MAP.PAL .
  printf 'y' >export.keys
  "$fenview" TEXTURE.210 /N /B:OUT.PCX <export.keys >/dev/null 2>&1 || true
  [ -s OUT1.PCX ] || { echo "bench_memory: the sample's first picture was not exported" >&2; exit 1; }
  # The sample's pixel bytes (every table entry's picture), from the probe.
  held=$("$probe" texture TEXTURE.210)
  cp TEXTURE.210 BIG.210
  truncate -s +2G BIG.210
  printf 'yy' >convert.keys
  start=$(date +%s.%N)
  status=0
  /usr/bin/time -f %M -o run.rss "$fenview" BIG.210 /N /S:1 /B:OUT1.PCX <convert.keys >run.out 2>&1 || status=$?
  end=$(date +%s.%N)
  if ! grep -q "successfully written" run.out; then
    echo "bench_memory: the conversion did not do its work (status $status):" >&2
    tail -5 run.out >&2
    exit 1
  fi
  kib=$(tail -1 run.rss)
  rm -f BIG.210 BIG.BAK
  row convert $(( (kib - empty_kib) * 1024 )) "$held" "near 1"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "convert: %.1f s into a texture file of 2 GiB and %d bytes\n", e - s, 0 }' |
    sed "s/ and 0 bytes/ plus the sample ($(stat -c %s TEXTURE.210) bytes)/"
fi
echo "goal: each load's peak at most 1.25 times the pixel bytes it holds"
