# What the run benchmarks share; sourced by tools/bench_run.sh, tools/bench_memory.sh
# and tools/bench_fenpix.sh.

# Ends the script unless every program named is built (the bench programs are
# built with -DFENVIEW_BENCH=ON only).
bench_require() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "no $program; build with -DFENVIEW_BENCH=ON" >&2; exit 1; }
  done
}

# A new folder named after $1 to work in, under BENCH_RUN_DIR when that is set
# (else under TMPDIR or /tmp), removed when the script ends; its path in $work.
bench_work_folder() {
  if [ -n "${BENCH_RUN_DIR:-}" ]; then
    mkdir -p "$BENCH_RUN_DIR"
    work=$(mktemp -d "$BENCH_RUN_DIR/$1-XXXXXX")
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  fi
  trap 'rm -rf "$work"' EXIT
}
