#!/usr/bin/env bash
# UTF-8 chapters against CP437 ones: End, the backward slide deep in the chapter (the
# slowest of a run of PgUps after End) and searches with no match, headless, on 1 GB
# chapters: the same prose in each encoding, Chinese prose, and accented Latin and
# Cyrillic prose, each searched for texts of common letters of its script as well as a
# rare one, against the CP437 chapter's search for a text of common letters. Prints the
# UTF-8 / CP437 ratios and fails when one passes 1.3; and the CP437 searches against the
# build before the search in any script (REF_COMMIT), which fail past 1.1.
# Usage: bench/utf8.sh [DATA_DIR]   (default bench/out/data-utf8, made by bench/gen_utf8.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data-utf8}
BUILD=$OUT/build-utf8
RUNS=5
GOAL=1.3
CP437_GOAL=1.1
REF_COMMIT=8babe3fc5c18ce38fe412659157730f884926365
REF=$OUT/reference-utf8
LIBS="$(pkg-config --libs libutf8proc) -lpthread"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target quorvane_core -j "$(nproc)" >/dev/null
for d in end search; do
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. "bench/${d}_driver.cpp" "$BUILD/libquorvane_core.a" $LIBS \
        -o "$OUT/${d}_driver_utf8"
done
# The build before, for the CP437 searches.
. bench/reference_tree.sh
reference_tree "$REF_COMMIT" "$REF"
cmake -S "$REF/src" -B "$REF/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$REF/build" --target quorvane_core -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -I"$REF/src" "$REF/src/bench/search_driver.cpp" "$REF/build/libquorvane_core.a" $LIBS \
    -o "$OUT/ref_search_driver_utf8"

python3 bench/gen_utf8.py "$DATA"
cat "$DATA"/*.txt >/dev/null  # into the page cache

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
pgups=$(printf 'pgup %.0s' $(seq 18))
end_ms() { "$OUT/end_driver_utf8" "$DATA" "$1" end | grep '^end ' | field ms; }
back_ms() { "$OUT/end_driver_utf8" "$DATA" "$1" end $pgups | grep '^pgup ' | field ms | sort -n | tail -1; }
status=0
failed=""
rm -f "$OUT/utf8_found"
# search_ms DRIVER CHAPTER TEXT: the time, or a failure when something was found.
search_ms() {
    local line
    line=$("$1" "$DATA" "$2" "$3" | grep '^search ')
    case $line in
        *"Nothing found."*) echo "$line" | field ms ;;
        *) echo "the search for $3 in chapter $2 found something" >>"$OUT/utf8_found" && echo 0 ;;
    esac
}

printf '| Measure, 1 GB chapter | CP437 | UTF-8 | Ratio |\n|---|---|---|---|\n'
for measure in end back; do
    # The two chapters take turns, so that a busy spell of the machine falls on both.
    : >"$OUT/utf8_1.ms"
    : >"$OUT/utf8_2.ms"
    for _ in $(seq $RUNS); do
        for chapter in 1 2; do "${measure}_ms" "$chapter" >>"$OUT/utf8_$chapter.ms"; done
    done
    declare -A T
    for chapter in 1 2; do T[$chapter]=$(median <"$OUT/utf8_$chapter.ms"); done
    r=$(ratio "${T[2]}" "${T[1]}")
    case $measure in
        end) name="End" ;;
        back) name="PgUp across the backward slide after End" ;;
    esac
    printf '| %s | %s ms | %s ms | %s |\n' "$name" "${T[1]}" "${T[2]}" "$r"
    # The slide alone, without the key's reading and writing, is shown, not a goal (the
    # goal is the key's CPU in the terminal, bench/goals.py).
    if [ "$measure" = end ] && awk -v r="$r" -v g="$GOAL" 'BEGIN {exit !(r > g)}'; then
        failed="$failed\nFAIL: $name on UTF-8 takes more than ${GOAL}x CP437"
        status=1
    fi
done

# Searches with no match: UTF-8 chapter, text, and the CP437 chapter's text it is set
# against. Texts of common letters (thxe: its first and last letters are among the
# commonest; оне, 是的的是 likewise in their scripts) pass a first-and-last filter almost
# everywhere.
SEARCHES=(
    "2 zebra zebra" "2 thxe thxe"
    "3 thxe thxe" "3 是的的是 thxe" "3 中x国 zebra"
    "4 zebra zebra" "4 thxe thxe" "4 оне thxe" "4 éxé thxe" "4 STRASSEX thxe"
)
declare -A S
for _ in $(seq $RUNS); do
    for t in zebra thxe; do
        S["c $t"]+="$(search_ms "$OUT/search_driver_utf8" 1 "$t") "
        S["ref $t"]+="$(search_ms "$OUT/ref_search_driver_utf8" 1 "$t") "
    done
    for s in "${SEARCHES[@]}"; do
        read -r chapter text _ <<<"$s"
        S["u $chapter $text"]+="$(search_ms "$OUT/search_driver_utf8" "$chapter" "$text") "
    done
done
med() { tr ' ' '\n' <<<"${S[$1]}" | grep . | median; }
names=([2]="same prose in UTF-8" [3]="Chinese" [4]="Latin and Cyrillic")
for s in "${SEARCHES[@]}"; do
    read -r chapter text ref <<<"$s"
    u=$(med "u $chapter $text")
    c=$(med "c $ref")
    r=$(ratio "$u" "$c")
    printf '| Search with no match, %s: "%s" against CP437 "%s" | %s ms | %s ms | %s |\n' \
        "${names[$chapter]}" "$text" "$ref" "$c" "$u" "$r"
    if awk -v r="$r" -v g="$GOAL" 'BEGIN {exit !(r > g)}'; then
        failed="$failed\nFAIL: the search for $text in chapter $chapter takes more than ${GOAL}x CP437's for $ref"
        status=1
    fi
done
echo
printf '| CP437 search with no match, 1 GB | Build before | This build | Ratio |\n|---|---|---|---|\n'
for t in zebra thxe; do
    c=$(med "c $t")
    b=$(med "ref $t")
    r=$(ratio "$c" "$b")
    printf '| "%s" | %s ms | %s ms | %s |\n' "$t" "$b" "$c" "$r"
    if awk -v r="$r" -v g="$CP437_GOAL" 'BEGIN {exit !(r > g)}'; then
        failed="$failed\nFAIL: the CP437 search for $t takes more than ${CP437_GOAL}x the build before"
        status=1
    fi
done
if [ -s "$OUT/utf8_found" ]; then
    failed="$failed\nFAIL: $(sort -u "$OUT/utf8_found" | tr '\n' ';')"
    status=1
fi
[ -z "$failed" ] || echo -e "$failed"
exit $status
