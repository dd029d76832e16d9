#!/usr/bin/env bash
# Runs the codec and reader benchmarks of a Release build, single-threaded on one
# core, and prints the median rate of each (MB/s of pixels, 1 MB = 10^6 bytes).
# The codecs at 320 x 200 and 340 x 220 are shown with their goal and the ratio.
#
#   tools/bench_codecs.sh BUILD_DIR [extra Google Benchmark arguments]
#
# BENCH_CPU picks the core (default 2); BENCH_REPETITIONS the runs per median (5).
# The repetitions are interleaved at random, so a spell of load from elsewhere on
# the machine spreads over every benchmark instead of spoiling a few.
#
# The goals are three times the best of the other PCX codecs (libavcodec and
# Pillow, ImageMagick and GraphicsMagick being far behind) measured on the first
# picture of each kind here, pinned to one core, side by side with ours (Debian
# 12 builds, 2026-12). CIF decoding has no peer; it is held to PCX decoding's
# goal, as the same windowed decoder does both. CIF encoding is held to our own
# PCX encoder on the same pictures in the same run (its goal column is that rate).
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
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --benchmark_format=csv "$@" >"$csv"

awk -F, '
  function goals(op, size, photo, noise, flat, high, short) {
    goal[op "/photo/" size] = photo; goal[op "/noise/" size] = noise
    goal[op "/flat/" size] = flat;   goal[op "/high/" size] = high
    goal[op "/short/" size] = short
  }
  BEGIN {
    #      operation      size        photo noise  flat  high short
    goals("pcx_decode", "320x200",  1089,  873, 3693, 1329,  807)
    goals("pcx_decode", "340x220",   879,  867, 3996, 1305,  807)
    goals("cif_decode", "320x200",  1089,  873, 3693, 1329,  807)
    goals("cif_decode", "340x220",   879,  867, 3996, 1305,  807)
    goals("pcx_encode", "320x200",  1152, 1332, 2349, 2625,  903)
    goals("pcx_encode", "340x220",   879, 1077, 2274, 1500,  828)
    printf "%-42s %10s %8s %7s %9s\n", "benchmark (median)", "MB/s", "goal", "ratio", "code B/px"
  }
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    names[++count] = name
    if ($9 != "") { failed[name] = $10; next }
    rate[name] = $6 / 1e6
    code[name] = $11
  }
  END {
    # The CIF encoder is held to the PCX encoder on the same pictures, as measured in this run.
    for (i = 1; i <= count; i++) {
      name = names[i]
      if (name ~ /^cif_encode\// && !(name in goal)) {
        peer = name; sub(/^cif_encode\//, "pcx_encode/", peer)
        if (peer in rate) goal[name] = rate[peer]
      }
    }
    for (i = 1; i <= count; i++) {
      name = names[i]
      if (name in failed) { printf "%-42s %s\n", name, "error: " failed[name]; continue }
      line = sprintf("%-42s %10.0f", name, rate[name])
      if (name in goal) {
        line = line sprintf(" %8d %6.2fx", goal[name], rate[name] / goal[name])
        if (rate[name] < goal[name]) below++
      } else {
        line = line sprintf(" %8s %7s", "", "")
      }
      if (code[name] != "") line = line sprintf(" %9.3f", code[name])
      print line
    }
    if (below) printf "%d codec figures below their goal\n", below; else print "every codec figure at or above its goal"
  }' \
  < <(head -n 1 "$csv"; tail -n +2 "$csv" | sort -t, -k1,1)
