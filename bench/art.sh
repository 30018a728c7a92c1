#!/usr/bin/env bash
# ANSI-art chapters against text ones: opening a 1 MB piece of art (read and drawn whole)
# against opening a 1 MB CP437 text chapter (its first block and 400 lines read), headless
# and in the built program in a pseudo-terminal, medians of 9 openings taken in turn.
# Prints the table and the art / text ratios; the ratio is shown, not a goal the bench
# holds (see docs/bench.md).
# Usage: bench/art.sh [DATA_DIR]   (default bench/out/data-art, made by bench/gen_art.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data-art}
BUILD=$OUT/build-art
RUNS=9

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target quorvane -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/open_driver.cpp "$BUILD/libquorvane_core.a" -lpthread \
    -o "$OUT/open_driver"
python3 bench/gen_art.py "$DATA"
cat "$DATA/art.ans" "$DATA/text.txt" >/dev/null  # into the page cache

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

: >"$OUT/open_art.ms"
: >"$OUT/open_text.ms"
for _ in $(seq $RUNS); do
    # One opening per run: the first, as a reader meets it.
    "$OUT/open_driver" "$DATA" 1 1 | field ms >>"$OUT/open_art.ms"
    "$OUT/open_driver" "$DATA" 2 1 | field ms >>"$OUT/open_text.ms"
done
art_ms=$(median <"$OUT/open_art.ms")
text_ms=$(median <"$OUT/open_text.ms")
pty=$(cd bench && ART_ROUNDS=$RUNS python3 art_pty.py "../$BUILD/quorvane" "../$DATA")
get() { echo "$pty" | sed -n "s/^$1 //p"; }

printf '| Opening a 1 MB chapter | ANSI art | CP437 text | Ratio |\n|---|---|---|---|\n'
printf '| Headless, Enter to the first wait | %s ms | %s ms | %s |\n' "$art_ms" "$text_ms" "$(ratio "$art_ms" "$text_ms")"
printf '| In the terminal, Enter to the last byte | %s ms | %s ms | %s |\n' "$(get art_open_ms)" \
    "$(get text_open_ms)" "$(ratio "$(get art_open_ms)" "$(get text_open_ms)")"
printf '| In the terminal, processor time | %s ms | %s ms | %s |\n' "$(get art_open_cpu_ms)" \
    "$(get text_open_cpu_ms)" "$(ratio "$(get art_open_cpu_ms)" "$(get text_open_cpu_ms)")"
printf '| Bytes of the first screen | %s | %s | %s |\n' "$(get art_open_bytes)" "$(get text_open_bytes)" \
    "$(ratio "$(get art_open_bytes)" "$(get text_open_bytes)")"
