#!/usr/bin/env bash
# Times fenpix on a generated game folder (bench/make_fenpix_folder.cpp: 200 IMG,
# CIF and texture files, about 3800 pictures) against other ways of doing the
# same, and prints pictures per second and the ratios with their goals:
#   export   fenpix export GAME -o OUT, every core
#   raw      the same files read and each picture's bytes written as they are
#            (bench/raw_export.cpp, every core): the floor of any export
#   mogrify  ImageMagick's mogrify -format png over the same pictures as PCX files
#   pillow   a plain Pillow loop, open and save as PNG, over the PCX files
#   ls       fenpix ls GAME against find and stat over the folder
#   import   on a game folder ten times the size (2,000 files, about 38,000
#            pictures): fenpix import of its export with nothing edited and with
#            every tenth picture edited (the next picture of its file copied over
#            it), each against fenpix export of the same folder, with the peak
#            memory of each run (/usr/bin/time); BENCH_FENPIX_IMPORT=0 leaves it out
# A peer that is not installed is left out and said so.
#
#   tools/bench_fenpix.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to work in (default: a new one under TMPDIR or /tmp);
# BENCH_FENPIX_ROUNDS: runs of each, the median taken (default 3; mogrify runs once).
set -euo pipefail
build=$(cd "${1:?usage: bench_fenpix.sh BUILD_DIR}" && pwd)
fenpix="$build/fenpix"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenpix" "$build/bench/make_fenpix_folder" "$build/bench/raw_export"
rounds=${BENCH_FENPIX_ROUNDS:-3}
bench_work_folder fenpix-bench
"$build/bench/make_fenpix_folder" "$work"
pictures=$(find "$work/pcx" -name '*.pcx' | wc -l)
files=$(find "$work/game" -type f ! -iname map.pal | wc -l)

# Seconds of one run of "$@" (the output folder $work/out emptied before).
seconds() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() {
  local n=$1 i times=()
  shift
  for ((i = 0; i < n; i++)); do times+=("$(seconds "$@")"); done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((n + 1) / 2))p"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
rate() { ratio "$pictures" "$1"; }
row() { printf '%-9s %9.3f s %10.0f pictures/s  %s\n' "$1" "$2" "$(rate "$2")" "$3"; }

pillow_loop() {
  /usr/bin/python3 -c '
import os, sys
from PIL import Image
out = sys.argv[1]
for p in sys.argv[2:]:
    Image.open(p).save(os.path.join(out, os.path.basename(p)[:-4] + ".png"))
' "$work/out" "$work"/pcx/*.pcx
}
find_stat() { find "$work/game" -type f -print0 | xargs -0 stat --format '%s %n'; }

echo "fenpix: $files files, $pictures pictures, $(nproc) cores"
t_export=$(median "$rounds" "$fenpix" export "$work/game" -o "$work/out")
t_raw=$(median "$rounds" "$build/bench/raw_export" "$work/game" "$work/out")
row export "$t_export" ""
row raw "$t_raw" "$(printf 'export / raw = %.2f (goal <= 2)' "$(ratio "$t_export" "$t_raw")")"
if command -v mogrify >/dev/null; then
  t_mogrify=$(median 1 mogrify -path "$work/out" -format png "$work"/pcx/*.pcx)
  row mogrify "$t_mogrify" "$(printf 'fenpix is %.1f x faster (goal >= 10)' "$(ratio "$t_mogrify" "$t_export")")"
else
  echo "mogrify   not installed: left out"
fi
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  t_pillow=$(median "$rounds" pillow_loop)
  row pillow "$t_pillow" "$(printf 'fenpix is %.1f x faster (goal >= 3)' "$(ratio "$t_pillow" "$t_export")")"
else
  echo "pillow    python3-pil not installed: left out"
fi
t_ls=$(median "$rounds" "$fenpix" ls "$work/game")
t_find=$(median "$rounds" find_stat)
printf '%-9s %9.3f s\n' "ls" "$t_ls"
printf '%-9s %9.3f s  ls / (find + stat) = %.2f (goal <= 3)\n' "find+stat" "$t_find" "$(ratio "$t_ls" "$t_find")"

[ "${BENCH_FENPIX_IMPORT:-1}" != 0 ] || exit 0
[ -x /usr/bin/time ] || { echo "bench_fenpix: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
big="$work/big"
"$build/bench/make_fenpix_folder" "$big" 40
rm -rf "$big/pcx"
big_files=$(find "$big/game" -type f ! -iname map.pal | wc -l)

# Seconds and peak KiB of one run of "$@" ("SECONDS KIB"); a failure ends the script.
timed() {
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/run.rss" "$@" >"$work/run.out" 2>"$work/run.err" || {
    echo "bench_fenpix: $* failed:" >&2
    tail -5 "$work/run.err" >&2
    exit 1
  }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v k="$(tail -1 "$work/run.rss")" 'BEGIN { print b - a, k }'
}
# The median of `rounds` runs of "$@", each after `before` (not timed): "SECONDS KIB".
median_timed() {
  local before=$1 i rows=()
  shift
  for ((i = 0; i < rounds; i++)); do
    $before
    rows+=("$(timed "$@")")
  done
  printf '%s\n' "${rows[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p"
}
fresh_export() { rm -rf "$big/out"; }
nothing() { :; }
# Every tenth exported picture gets the next picture of its file (or the one
# before): the same size, other pixels. Pictures alone in their file stay.
edit_tenth() {
  local n=0 png base num next
  while IFS= read -r png; do
    n=$((n + 1))
    [ $((n % 10)) -eq 0 ] || continue
    base=${png%-*} num=${png##*-}
    num=${num%.png}
    next=$(printf '%s-%02d.png' "$base" $((10#$num + 1)))
    [ -f "$next" ] || next=$(printf '%s-%02d.png' "$base" $((10#$num - 1)))
    [ -f "$next" ] && cp "$next" "$png"
  done < <(find "$big/edited/out" -name '*.png' | sort)
}
# The game and its export as they were, then every tenth picture edited.
fresh_edited() {
  rm -rf "$big/edited"
  cp -a "$big/pristine" "$big/edited"
  edit_tenth
}
read -r t_big_export k_big_export <<<"$(median_timed fresh_export "$fenpix" export "$big/game" -o "$big/out")"
big_pictures=$(find "$big/out" -name '*.png' | wc -l)
read -r t_import k_import <<<"$(median_timed nothing "$fenpix" import "$big/out")"
grep -q "^0 pictures written, $big_pictures unchanged" "$work/run.out" || {
  echo "bench_fenpix: the import of the unedited export did not find every picture unchanged:" >&2
  tail -3 "$work/run.out" >&2
  exit 1
}
mkdir -p "$big/pristine"
cp -a "$big/game" "$big/pristine/game"
"$fenpix" export "$big/pristine/game" -o "$big/pristine/out" -q
read -r t_edited k_edited <<<"$(median_timed fresh_edited "$fenpix" import "$big/edited/out")"
edited=$(sed -n 's/^\([0-9]*\) pictures written.*/\1/p' "$work/run.out")
echo
echo "fenpix import: $big_files files, $big_pictures pictures, medians of $rounds"
printf '%-16s %9s %12s  %s\n' run seconds "peak KiB" "against export"
printf '%-16s %9.3f %12d\n' export "$t_big_export" "$k_big_export"
printf '%-16s %9.3f %12d  %s\n' "import, as is" "$t_import" "$k_import" \
  "$(printf 'time %.2f (goal <= 1.5), peak %.2f (goal <= 2)' "$(ratio "$t_import" "$t_big_export")" \
    "$(ratio "$k_import" "$k_big_export")")"
printf '%-16s %9.3f %12d  %s\n' "import, 10% edit" "$t_edited" "$k_edited" \
  "$(printf 'time %.2f (goal <= 2), peak %.2f (goal <= 2); %s pictures written' \
    "$(ratio "$t_edited" "$t_big_export")" "$(ratio "$k_edited" "$k_big_export")" "$edited")"
