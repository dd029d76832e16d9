#!/usr/bin/env bash
# Times fenpix serve on a folder of 2,000 game files (the fenpix benchmark's
# folder, bench/make_fenpix_folder.cpp, ten times over) against fenpix itself:
#   list     the page's first request, GET /api/files, until its answer is in,
#            against fenpix ls --json over the folder, which makes and writes the
#            same JSON (goal: within 2 x); the client's parse of it is said apart
#   thumbnails, cold   every picture as the thumbnail grid asks for it (each
#            file's pictures in strips, GET /api/strip) from a server just
#            started, against fenpix export's pictures per second (goal >= 0.5 x)
#   thumbnails, warm   the same again, the server's cache warm (goal >= 10 x export)
#   single pictures, cold/warm   every picture on its own (GET /api/picture), as
#            the picture view asks for one, the same way
# The requests go on as many connections at once as there are cores (at most 16).
#
#   tools/bench_studio.sh BUILD_DIR
#
# BENCH_RUN_DIR: the folder to work in (default: a new one under TMPDIR or /tmp);
# BENCH_FENPIX_ROUNDS: runs of each, the median taken (default 3).
set -euo pipefail
build=$(cd "${1:?usage: bench_studio.sh BUILD_DIR}" && pwd)
fenpix="$build/fenpix"
client="$build/bench/studio_client"
. "$(dirname "$0")/bench_common.sh"
bench_require "$fenpix" "$build/bench/make_fenpix_folder" "$client"
rounds=${BENCH_FENPIX_ROUNDS:-3}
bench_work_folder studio-bench
"$build/bench/make_fenpix_folder" "$work/base" >/dev/null
mkdir -p "$work/game"
for i in 0 1 2 3 4 5 6 7 8 9; do cp -r "$work/base/game" "$work/game/copy$i"; done
rm -rf "$work/base"
files=$(find "$work/game" -type f ! -iname map.pal | wc -l)
jobs=$(nproc)
[ "$jobs" -gt 16 ] && jobs=16

seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { sort -g | sed -n "$(((rounds + 1) / 2))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# Starts fenpix serve on the folder; its port and token in $port and $token.
server_pid=""
start_server() {
  "$fenpix" serve "$work/game" --no-open >"$work/url" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/url" ] && break
    sleep 0.05
  done
  local url
  url=$(head -1 "$work/url")
  port=$(echo "$url" | sed 's|^http://127.0.0.1:\([0-9]*\)/.*|\1|')
  token=${url##*=}
}
stop_server() {
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$work/url"
}
trap 'stop_server; rm -rf "$work"' EXIT

t_ls=$(for _ in $(seq "$rounds"); do seconds_of "$fenpix" ls --json "$work/game"; done | median)
t_export=$(for _ in $(seq "$rounds"); do rm -rf "$work/out"; seconds_of "$fenpix" export "$work/game" -o "$work/out"; done | median)
rm -rf "$work/out"

list_cold=() list_warm=() list_parse=() thumbs_cold=() thumbs_warm=() singles_cold=() singles_warm=()
for _ in $(seq "$rounds"); do
  start_server
  read -r received _ _ parse < <("$client" "$port" "$token" list 1)
  list_cold+=("$received")
  list_parse+=("$parse")
  list_warm+=("$("$client" "$port" "$token" list 1 | awk '{ print $1 }')")
  stop_server
  start_server
  read -r seconds pictures failed < <("$client" "$port" "$token" strips "$jobs")
  thumbs_cold+=("$seconds")
  thumbs_warm+=("$("$client" "$port" "$token" strips "$jobs" | awk '{ print $1 }')")
  stop_server
  start_server
  singles_cold+=("$("$client" "$port" "$token" pictures "$jobs" | awk '{ print $1 }')")
  singles_warm+=("$("$client" "$port" "$token" pictures "$jobs" | awk '{ print $1 }')")
  stop_server
done
t_list_cold=$(printf '%s\n' "${list_cold[@]}" | median)
t_list_warm=$(printf '%s\n' "${list_warm[@]}" | median)
t_list_parse=$(printf '%s\n' "${list_parse[@]}" | median)
t_cold=$(printf '%s\n' "${thumbs_cold[@]}" | median)
t_warm=$(printf '%s\n' "${thumbs_warm[@]}" | median)
t_single_cold=$(printf '%s\n' "${singles_cold[@]}" | median)
t_single_warm=$(printf '%s\n' "${singles_warm[@]}" | median)
export_rate=$(ratio "$pictures" "$t_export")
cold_rate=$(ratio "$pictures" "$t_cold")
warm_rate=$(ratio "$pictures" "$t_warm")
single_cold_rate=$(ratio "$pictures" "$t_single_cold")
single_warm_rate=$(ratio "$pictures" "$t_single_warm")

echo "fenpix serve: $files files, $pictures pictures, $(nproc) cores, $jobs connections"
printf '%-22s %8.3f s\n' "ls --json" "$t_ls"
printf '%-22s %8.3f s  %.2f x ls --json (goal <= 2)\n' "file list, first" "$t_list_cold" "$(ratio "$t_list_cold" "$t_ls")"
printf '%-22s %8.3f s  %.2f x ls --json (goal <= 2)\n' "file list, again" "$t_list_warm" "$(ratio "$t_list_warm" "$t_ls")"
printf '%-22s %8.3f s  (the client parsing the list, nlohmann-json; not in the figures above)\n' "  its JSON parse" "$t_list_parse"
printf '%-22s %8.3f s %9.0f pictures/s\n' "export" "$t_export" "$export_rate"
printf '%-22s %8.3f s %9.0f pictures/s  %.2f x export (goal >= 0.5)\n' "thumbnails, cold" "$t_cold" "$cold_rate" "$(ratio "$cold_rate" "$export_rate")"
printf '%-22s %8.3f s %9.0f pictures/s  %.2f x export (goal >= 10)\n' "thumbnails, warm" "$t_warm" "$warm_rate" "$(ratio "$warm_rate" "$export_rate")"
printf '%-22s %8.3f s %9.0f pictures/s  %.2f x export\n' "single pictures, cold" "$t_single_cold" "$single_cold_rate" "$(ratio "$single_cold_rate" "$export_rate")"
printf '%-22s %8.3f s %9.0f pictures/s  %.2f x export\n' "single pictures, warm" "$t_single_warm" "$single_warm_rate" "$(ratio "$single_warm_rate" "$export_rate")"
