#!/usr/bin/env bash
# ANSI-art chapters against text ones: opening a 1 MB piece of art against opening a 1 MB
# CP437 text chapter (its first block and 400 lines read), headless and in the built
# program in a pseudo-terminal, medians of 9 openings taken in turn. The art shows its
# first screen from the file's first piece and is drawn on between looks for a key; the
# goal: from the Enter to the first screen and the first look for a key after it, the art
# takes under 1.5 times what the text takes (for the text that look is its first wait).
# Prints the table and the art / text ratios; exits 1 when the goal is missed.
# Usage: bench/art.sh [DATA_DIR]   (default bench/out/data-art, made by bench/gen_art.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data-art}
BUILD=$OUT/build-art
RUNS=9

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target quorvane -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/open_driver.cpp "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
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
    "$OUT/open_driver" "$DATA" 1 1 >>"$OUT/open_art.ms"
    "$OUT/open_driver" "$DATA" 2 1 >>"$OUT/open_text.ms"
done
# The median of one figure of the driver's lines: "open" (the first wait), "open screen",
# "open look".
figure() { grep "^$1 ms=" "$2" | field ms | median; }
art_screen=$(figure "open screen" "$OUT/open_art.ms")
text_screen=$(figure "open screen" "$OUT/open_text.ms")
art_look=$(figure "open look" "$OUT/open_art.ms")
text_look=$(figure "open look" "$OUT/open_text.ms")
art_ms=$(figure open "$OUT/open_art.ms")
text_ms=$(figure open "$OUT/open_text.ms")
pty=$(cd bench && ART_ROUNDS=$RUNS python3 art_pty.py "../$BUILD/quorvane" "../$DATA")
get() { echo "$pty" | sed -n "s/^$1 //p"; }

printf '| Opening a 1 MB chapter | ANSI art | CP437 text | Ratio |\n|---|---|---|---|\n'
printf '| Headless, Enter to the first screen | %s ms | %s ms | %s |\n' "$art_screen" "$text_screen" \
    "$(ratio "$art_screen" "$text_screen")"
printf '| Headless, Enter to the first screen and the first look for a key | %s ms | %s ms | %s |\n' "$art_look" \
    "$text_look" "$(ratio "$art_look" "$text_look")"
printf '| Headless, Enter to the first wait, the picture whole | %s ms | %s ms | %s |\n' "$art_ms" "$text_ms" \
    "$(ratio "$art_ms" "$text_ms")"
printf '| In the terminal, Enter to the last byte | %s ms | %s ms | %s |\n' "$(get art_open_ms)" \
    "$(get text_open_ms)" "$(ratio "$(get art_open_ms)" "$(get text_open_ms)")"
printf '| In the terminal, processor time | %s ms | %s ms | %s |\n' "$(get art_open_cpu_ms)" \
    "$(get text_open_cpu_ms)" "$(ratio "$(get art_open_cpu_ms)" "$(get text_open_cpu_ms)")"
printf '| Bytes of the first screen | %s | %s | %s |\n' "$(get art_open_bytes)" "$(get text_open_bytes)" \
    "$(ratio "$(get art_open_bytes)" "$(get text_open_bytes)")"

echo
goal="A 1 MB art chapter's first screen and look for a key within 1.5x a 1 MB text chapter's ($art_look ms, $text_look ms)"
if awk "BEGIN {exit !($art_look < 1.5 * $text_look)}"; then
    echo "ok   $goal"
else
    echo "FAIL $goal"
    exit 1
fi
