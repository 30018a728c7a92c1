#!/usr/bin/env bash
# UTF-8 chapters against CP437 ones: End, the backward slide deep in the chapter (the
# slowest of a run of PgUps after End) and a search with no match, headless, on 1 GB
# chapters of the same prose in each encoding. Prints the UTF-8 / CP437 ratios and fails
# when one passes 1.3.
# Usage: bench/utf8.sh [DATA_DIR]   (default bench/out/data-utf8, made by bench/gen_utf8.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data-utf8}
BUILD=$OUT/build-utf8
RUNS=5
GOAL=1.3

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target quorvane_core -j "$(nproc)" >/dev/null
for d in end search; do
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. "bench/${d}_driver.cpp" "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
        -o "$OUT/${d}_driver_utf8"
done
python3 bench/gen_utf8.py "$DATA"
cat "$DATA/cp437.txt" "$DATA/utf8.txt" >/dev/null  # into the page cache

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
pgups=$(printf 'pgup %.0s' $(seq 18))
end_ms() { "$OUT/end_driver_utf8" "$DATA" "$1" end | grep '^end ' | field ms; }
back_ms() { "$OUT/end_driver_utf8" "$DATA" "$1" end $pgups | grep '^pgup ' | field ms | sort -n | tail -1; }
search_ms() { "$OUT/search_driver_utf8" "$DATA" "$1" zebra | grep '^search ' | field ms; }

status=0
printf '| Measure, 1 GB chapter | CP437 | UTF-8 | Ratio |\n|---|---|---|---|\n'
for measure in end back search; do
    # The two chapters take turns, so that a busy spell of the machine falls on both.
    : >"$OUT/utf8_1.ms"
    : >"$OUT/utf8_2.ms"
    for _ in $(seq $RUNS); do
        for chapter in 1 2; do "${measure}_ms" "$chapter" >>"$OUT/utf8_$chapter.ms"; done
    done
    declare -A T
    for chapter in 1 2; do T[$chapter]=$(median <"$OUT/utf8_$chapter.ms"); done
    ratio=$(awk -v a="${T[2]}" -v b="${T[1]}" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
    case $measure in
        end) name="End" ;;
        back) name="PgUp across the backward slide after End" ;;
        search) name="Search with no match" ;;
    esac
    printf '| %s | %s ms | %s ms | %s |\n' "$name" "${T[1]}" "${T[2]}" "$ratio"
    if awk -v r="$ratio" -v g="$GOAL" 'BEGIN {exit !(r > g)}'; then
        echo "FAIL: $name on UTF-8 takes more than ${GOAL}x CP437"
        status=1
    fi
done
exit $status
