#!/usr/bin/env bash
# Runs every fuzz target of BUILD for SECONDS each, one after another. New corpus entries
# go to BUILD/fuzz-corpus/NAME (kept out of the repository); with KEEP=1 those that add
# coverage are merged into tests/fuzz/corpus/NAME. A crash or an oracle's disagreement
# leaves its input in BUILD/fuzz-crashes/ and makes the run fail.
set -uo pipefail
build=$1 seconds=$2 keep=${3:-0}
src=$(cd "$(dirname "$0")" && pwd)
failed=()
for bin in "$build"/fuzz_*; do
  name=${bin##*/fuzz_}
  corpus=$build/fuzz-corpus/$name
  mkdir -p "$corpus" "$build/fuzz-crashes"
  dict=()
  [ -f "$src/dict/$name.dict" ] && dict=(-dict="$src/dict/$name.dict")
  log=$build/fuzz-$name.log
  echo "fuzz $name: ${seconds}s"
  # The first directory takes new entries; the repository's seeds are only read.
  if "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$name-" "${dict[@]}" \
       "$corpus" "$src/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} inputs, no fault"
  else
    echo "fuzz $name: FAULT FOUND; log $log, input in $build/fuzz-crashes/"
    grep -E 'oracle disagrees|ERROR: |SUMMARY: |Test unit written' "$log" | head -5
    failed+=("$name")
  fi
  if [ "$keep" = 1 ]; then
    "$bin" -merge=1 "$src/corpus/$name" "$corpus" >>"$log" 2>&1 &&
      echo "fuzz $name: corpus merged into tests/fuzz/corpus/$name"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found by: ${failed[*]}"
  exit 1
fi
