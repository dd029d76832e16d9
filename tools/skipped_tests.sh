#!/usr/bin/env bash
# One line naming every test the last ctest run in each BUILD_DIR skipped, with the
# reason it gave (GoogleTest's "Skipped" message): `tools/skipped_tests.sh build build-san`.
# What `make test` ends with, so a test that could not run here is not passed over.
set -euo pipefail
parts=()
count=0
for build in "$@"; do
  log="$build/Testing/Temporary/LastTest.log"
  if [ ! -f "$log" ]; then
    parts+=("$build: no test run recorded")
    continue
  fi
  # "NAME (REASON)" for each test whose output has GoogleTest's [  SKIPPED ] line.
  found=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; inreason = 0; next }
    inreason && (/^$/ || /^\[  SKIPPED \]/ || /^Google Test trace:/) { inreason = 0 }
    inreason { reason = reason (reason == "" ? "" : " ") $0; next }
    /: Skipped$/ { inreason = 1; next }
    /^\[  SKIPPED \] / && name != "" && !(name in seen) {
      seen[name] = 1
      printf "%s (%s)\n", name, reason == "" ? "no reason given" : reason
    }' "$log" | LC_ALL=C tr -d '\000-\011\013-\037\177' | sort)
  [ -n "$found" ] || continue
  count=$((count + $(wc -l <<<"$found")))
  parts+=("$build: $(sed ':a;N;$!ba;s/\n/; /g' <<<"$found")")
done
if [ ${#parts[@]} -eq 0 ]; then
  echo "Skipped tests: none (in $*)."
else
  summary=$(printf '%s | ' "${parts[@]}")
  if [ "$count" -eq 0 ]; then
    echo "Skipped tests: none; ${summary% | }"
  else
    echo "Skipped tests ($count): ${summary% | }"
  fi
fi
