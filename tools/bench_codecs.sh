#!/usr/bin/env bash
# Runs the codec and reader benchmarks of a Release build, single-threaded on one
# core, and prints the median rate of each (MB/s of pixels, 1 MB = 10^6 bytes).
# Where a target exists (the codecs at 320 x 200) it is shown with the ratio.
#
#   tools/bench_codecs.sh BUILD_DIR [extra Google Benchmark arguments]
#
# BENCH_CPU picks the core (default 2); BENCH_REPETITIONS the runs per median (5).
set -euo pipefail
build=${1:?usage: bench_codecs.sh BUILD_DIR [benchmark arguments]}
shift
program="$build/bench/fenview_bench"
[ -x "$program" ] || { echo "no $program; build with -DFENVIEW_BENCH=ON" >&2; exit 1; }

pin=()
if command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c "${BENCH_CPU:-2}")
fi
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"${pin[@]}" "$program" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_format=csv "$@" >"$csv"

awk -F, '
  BEGIN {
    target["pcx_decode/photo"] = 800;  target["pcx_decode/noise"] = 470
    target["pcx_decode/flat"] = 3400;  target["pcx_decode/high"] = 480
    target["pcx_encode/photo"] = 960;  target["pcx_encode/noise"] = 790
    printf "%-42s %10s %8s %7s %9s\n", "benchmark (median)", "MB/s", "target", "ratio", "code B/px"
  }
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    if ($9 != "") { printf "%-42s %s\n", name, "error: " $10; next }
    rate = $6 / 1e6
    split(name, part, "/")
    key = part[1] "/" part[2]
    line = sprintf("%-42s %10.0f", name, rate)
    if (part[3] == "320x200" && key in target)
      line = line sprintf(" %8d %6.2fx", target[key], rate / target[key])
    else
      line = line sprintf(" %8s %7s", "", "")
    if ($11 != "") line = line sprintf(" %9.3f", $11)
    print line
  }' "$csv"
