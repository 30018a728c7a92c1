#!/usr/bin/env bash
# The search on a 1 GB chapter with no match against grep -c -i on the same file (the
# search must finish within 3 times grep's time), headless and in the built program in a
# pseudo-terminal, and the print of that chapter.
# Usage: bench/search.sh [DATA_DIR]   (default bench/out/data, made by bench/gen.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data}
# Built as the program is (make build), so the figures are those of the real binary.
BUILD=$OUT/build-search
LIMIT_RATIO=3

python3 bench/gen.py "$DATA"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target quorvane_core -j "$(nproc)" >/dev/null
# The program itself is built when the machine's own devices are there.
have_binary=0
cmake --build "$BUILD" --target quorvane -j "$(nproc)" >/dev/null 2>&1 && have_binary=1
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/search_driver.cpp "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
    -o "$OUT/search_driver"

FILE=$DATA/big.txt
ms_of() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo $(((t1 - t0) / 1000000)); }
# Reads the file once so that every run below finds it in the page cache.
cat "$FILE" >/dev/null

status=0
# "zebra": its first letter never occurs; "the cat": the commonest word starts every try.
for text in "zebra" "the cat"; do
    grep_ms=$(ms_of sh -c "grep -c -i '$text' '$FILE' || true")
    grep_c_ms=$(LC_ALL=C ms_of sh -c "grep -c -i '$text' '$FILE' || true")
    line=$("$OUT/search_driver" "$DATA" 1 "$text" | grep '^search ')
    search_ms=$(echo "$line" | sed 's/.*ms=\([0-9]*\).*/\1/')
    echo "text='$text' search_ms=$search_ms grep_ms=$grep_ms grep_C_ms=$grep_c_ms :: $line"
    fastest=$((grep_c_ms < grep_ms ? grep_c_ms : grep_ms))
    case "$line" in
        *"Nothing found."*) ;;
        *) echo "FAIL: the search for '$text' did not end with Nothing found."; status=1 ;;
    esac
    if [ "$search_ms" -gt $((LIMIT_RATIO * fastest)) ]; then
        echo "FAIL: search took more than ${LIMIT_RATIO}x grep -c -i (${fastest} ms)"
        status=1
    fi
    if [ "$have_binary" = 1 ]; then
        pty_line=$(python3 bench/search_pty.py "$(realpath "$BUILD/quorvane")" "$(realpath "$DATA")" "$text")
        pty_ms=$(echo "$pty_line" | sed 's/.*ms=\([0-9]*\).*/\1/')
        echo "text='$text' in a terminal :: $pty_line"
        case "$pty_line" in
            *"got=Nothing found."*) ;;
            *) echo "FAIL: the program did not show Nothing found. for '$text'"; status=1 ;;
        esac
        if [ "$pty_ms" -gt $((LIMIT_RATIO * fastest)) ]; then
            echo "FAIL: in a terminal the search took more than ${LIMIT_RATIO}x grep -c -i (${fastest} ms)"
            status=1
        fi
    fi
done
"$OUT/search_driver" "$DATA" 1 zebra | grep '^print '
echo "wc -l: $(ms_of wc -l "$FILE") ms"
exit $status
