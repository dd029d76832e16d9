#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan, runs each for a
# set time (in parallel), and turns what they find into minimised regression
# inputs under tests/regress/<target>/.
#
#   tools/fuzz.sh [target...]          all targets when none is named
#
# Settings (environment):
#   FUZZ_SECONDS   seconds per target (default 180)
#   FUZZ_CORPUS    folder of the kept corpora, one subfolder per target
#                  (default ~/.cache/fenview-fuzz); it lies outside the repository
#   FUZZ_JOBS      targets run at once (default: the number of cores)
#   BUILD_FUZZ     build folder (default build-fuzz)
#
# The corpus of each target is seeded from tests/regress/<target>/ and the
# generated hostile files of the build. A finding is minimised and copied into
# tests/regress/<target>/ under a name made from the sanitizer's summary; look at
# it and rename it after its fault before committing. The script ends non-zero
# when anything was found.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-180}
corpus_root=${FUZZ_CORPUS:-$HOME/.cache/fenview-fuzz}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${BUILD_FUZZ:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFENVIEW_FUZZ=ON -DFENVIEW_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets hostile_files

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in "$root"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

run_dir=$build/fuzz-run
rm -rf "$run_dir"
mkdir -p "$run_dir"
# The targets write their inputs into a folder of their own under TMPDIR.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target for its whole time: after a finding it starts again on the same
# corpus with the time that is left, so one fault does not hide the others.
fuzz_one() {
  local t=$1
  local bin=$build/tests/$t
  local corpus=$corpus_root/$t
  local out=$run_dir/$t
  mkdir -p "$corpus" "$out/findings"
  local seeds=()
  for d in "$root/tests/regress/$t" "$build/hostile/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  local start=$SECONDS end=$((SECONDS + seconds)) round=0
  while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    "$bin" -max_total_time=$((end - SECONDS)) -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
      -print_final_stats=1 -artifact_prefix="$out/findings/" \
      "$corpus" "${seeds[@]}" >"$out/log.$round" 2>&1 || true
    # A fault in the corpus itself stops every round before fuzzing starts: no use repeating it.
    grep -q INITED "$out/log.$round" || break
  done
  echo $((SECONDS - start)) >"$out/seconds"
}
export -f fuzz_one
export build corpus_root run_dir seconds root

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one {}'

# A name for a finding from its report: the kind of fault and where it happened.
finding_name() {
  local log=$1 kind where
  kind=$(grep -m1 -oE 'SUMMARY: [A-Za-z]+: [a-z-]+' "$log" | awk '{print $3}' || true)
  where=$(grep -m1 -oE 'SUMMARY: .* in [A-Za-z_:0-9]+' "$log" | sed 's/.* in //; s/:/-/g' || true)
  if grep -q 'expected ' "$log"; then
    kind=expectation
    where=$(grep -m1 -oE '[a-z_]+\.cpp:[0-9]+: expected' "$log" | sed 's/: expected//; s/[.:]/-/g' || true)
  fi
  grep -q 'out-of-memory' "$log" && kind=out-of-memory
  grep -q 'ERROR: libFuzzer: timeout' "$log" && kind=timeout
  echo "${kind:-fault}${where:+-$where}"
}

found=0
printf '\n%-22s %8s %12s %10s %8s %s\n' target seconds executions exec/s corpus findings
for t in "${targets[@]}"; do
  out=$run_dir/$t
  execs=$(cat "$out"/log.* 2>/dev/null | awk '/stat::number_of_executed_units/ {s += $NF} END {print s + 0}')
  secs=$(cat "$out/seconds" 2>/dev/null || echo 0)
  size=$(find "$corpus_root/$t" -type f 2>/dev/null | wc -l)
  names=()
  for artifact in "$out"/findings/*; do
    [ -e "$artifact" ] || continue
    found=1
    bin=$build/tests/$t
    min=$artifact.min
    { "$bin" -minimize_crash=1 -runs=20000 -timeout=10 -exact_artifact_path="$min" "$artifact" \
        >"$artifact.minimise.log" 2>&1; } 2>/dev/null || true
    [ -s "$min" ] || cp "$artifact" "$min"
    { "$bin" "$min" >"$artifact.report" 2>&1; } 2>/dev/null || true
    name=$(finding_name "$artifact.report")-$(sha1sum "$min" | cut -c1-8)
    mkdir -p "$root/tests/regress/$t"
    cp "$min" "$root/tests/regress/$t/$name"
    names+=("$name")
  done
  printf '%-22s %8s %12s %10s %8s %s\n' "$t" "$secs" "$execs" "$((execs / (secs > 0 ? secs : 1)))" "$size" \
    "${names[*]:-none}"
done
if [ $found -ne 0 ]; then
  echo "fuzz: findings were copied into tests/regress/; reports are in $run_dir" >&2
  exit 1
fi
echo "fuzz: no findings"
