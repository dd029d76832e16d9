#!/usr/bin/env bash
# Big texture files converted by fenview (fenview BIG.210 /N /B:PIC.PCX /S:1,
# answering y to the picture and to the backup: the backup and the new file are
# both written and synced), the medians of a few runs:
#   sparse 1G, 2G  the sample texture file padded with holes to 1 GiB and 2 GiB on
#                  the name, 4 KiB of data at 512 MiB: against `cp --sparse=always`
#                  of the same file (goal: within 10 times, the two syncs
#                  included), with the disk use of the new file and of its backup
#                  after (goal: at most twice the file's own each)
#   dense 1G       the sample followed by random bytes to 1 GiB: against two
#                  `dd conv=fsync` copies of it, the durable floor of a backup and a
#                  new file (goal: at most 1.06 times)
#
#   tools/bench_sparse.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to run in (default: a new one under TMPDIR or /tmp);
# the file system matters (holes, the kernel's copy, the syncs). It needs about
# 3.5 GiB free there for the dense file, its backup and its copies. BENCH_ROUNDS:
# the runs of each (default 5).
set -euo pipefail
build=$(cd "${1:?usage: bench_sparse.sh BUILD_DIR}" && pwd)
fenview="$build/fenview"
samples="$build/make_samples"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenview" "$samples"

bench_work_folder fenview-sparse
cd "$work"
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((3584 * 1024)) ]; then
  echo "bench_sparse: $((free_kib / 1024)) MiB free in $work; about 3.5 GiB are needed" >&2
  exit 1
fi
"$samples" . >/dev/null
export FENVIEW_SCREEN=none
# The first picture of the sample, as a PCX file of its size.
printf 'ynnnnnnnn' | "$fenview" TEXTURE.210 /N /B:PIC.PCX >/dev/null
[ -s PIC1.PCX ] || { echo "bench_sparse: the sample's first picture was not exported" >&2; exit 1; }
printf 'yy' >convert.keys
rounds=${BENCH_ROUNDS:-5}

now() { date +%s%N; }
# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Nanoseconds of one conversion of $1 (its backup removed first).
convert_ns() {
  rm -f "${1%.*}.BAK"
  local start out
  start=$(now)
  out=$("$fenview" "$1" /N /B:PIC1.PCX /S:1 <convert.keys 2>&1) || true
  local end
  end=$(now)
  grep -q "successfully written!" <<<"$out" && grep -q "Backup .* successfully written" <<<"$out" || {
    echo "bench_sparse: the conversion of $1 did not do its work:" >&2
    echo "$out" | tail -5 >&2
    exit 1
  }
  echo $((end - start))
}
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
kib_on_disk() { du -k "$1" | cut -f1; }

echo "big texture files in $(df -T . | awk 'NR == 2 { print $2 }') ($work), $rounds rounds, medians"
printf '%-10s %12s %14s %8s %6s %10s %10s %10s %8s\n' "file" "fenview ms" "peer ms" "ratio" "goal" "file KiB" "new KiB" \
  "backup KiB" "goal"
for size in 1G 2G; do
  cp TEXTURE.210 SPARSE.210
  head -c 4096 /dev/urandom | dd of=SPARSE.210 bs=4096 seek=$((512 * 256)) conv=notrunc status=none
  truncate -s "$size" SPARSE.210
  own=$(kib_on_disk SPARSE.210)
  ours=$(for _ in $(seq "$rounds"); do convert_ns SPARSE.210; done | median)
  peer=$(for _ in $(seq "$rounds"); do
    rm -f COPY.210
    start=$(now)
    cp --sparse=always SPARSE.210 COPY.210
    echo $(($(now) - start))
  done | median)
  printf '%-10s %12s %14s %8s %6s %10s %10s %10s %8s\n' "sparse $size" "$(ms "$ours")" "$(ms "$peer") (cp)" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')" "10" "$own" "$(kib_on_disk SPARSE.210)" \
    "$(kib_on_disk SPARSE.BAK)" "$((2 * own))"
  rm -f SPARSE.210 SPARSE.BAK COPY.210
done

cp TEXTURE.210 DENSE.210
head -c $((1024 * 1024 * 1024 - $(stat -c %s TEXTURE.210))) /dev/urandom >>DENSE.210
sync
ours=$(for _ in $(seq "$rounds"); do convert_ns DENSE.210; done | median)
peer=$(for _ in $(seq "$rounds"); do
  rm -f COPY1 COPY2
  start=$(now)
  dd if=DENSE.210 of=COPY1 bs=1M conv=fsync status=none
  dd if=DENSE.210 of=COPY2 bs=1M conv=fsync status=none
  echo $(($(now) - start))
done | median)
printf '%-10s %12s %14s %8s %6s\n' "dense 1G" "$(ms "$ours")" "$(ms "$peer") (2 dd)" \
  "$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')" "1.06"
echo "goals: the sparse conversion within 10 times cp --sparse=always, the new file and the backup"
echo "each at most twice the sparse file's disk use; the dense one at most 1.06 times two dd conv=fsync"
rm -f DENSE.210 DENSE.BAK COPY1 COPY2
