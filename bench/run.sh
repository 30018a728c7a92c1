#!/usr/bin/env bash
# The viewer's bench: End on a 1 GB chapter against wc -l, End on a million lines against
# less's G, peak memory with the 1 GB chapter against a 10-line one, bytes and processor
# time per key in a real 80x25 terminal against less, and the autoscroll's pace and
# processor use at speed 9. Prints a table of ratios (also kept in bench/out/viewer.md)
# and fails when End takes more than twice wc -l or the autoscroll more than 5% CPU.
# Usage: bench/run.sh   (make bench)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=$OUT/data
BUILD=$OUT/build
RUNS=5

if ! command -v less >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends less
    else
        echo "less is needed: sudo apt-get install -y less" >&2
        exit 1
    fi
fi

# Release at -O2, the optimisation a distribution builds with.
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" --target quorvane_core -j "$(nproc)" >/dev/null
have_binary=0
cmake --build "$BUILD" --target quorvane -j "$(nproc)" >/dev/null 2>&1 && have_binary=1
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/end_driver.cpp "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
    -o "$OUT/end_driver"
if [ "$have_binary" = 1 ]; then
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/speaker_idle.cpp "$BUILD/libquorvane_real.a" \
        "$BUILD/libquorvane_core.a" -lutf8proc $(pkg-config --libs alsa ncursesw) -lcups -lpthread -o "$OUT/speaker_idle"
fi

python3 bench/gen.py "$DATA"
cat "$DATA/big.txt" "$DATA/million.txt" >/dev/null  # into the page cache for every run below

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms_of() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

# End, headless: the driver times the key from its arrival to the next wait.
end_line=""
for _ in $(seq $RUNS); do
    end_line=$("$OUT/end_driver" "$DATA" 1 end | grep '^end ')
    echo "$end_line" | field ms
done >"$OUT/end_1gb.ms"
end_1gb=$(median <"$OUT/end_1gb.ms")
for _ in $(seq $RUNS); do ms_of wc -l "$DATA/big.txt"; done >"$OUT/wc.ms"
wc_ms=$(median <"$OUT/wc.ms")
lines_1gb=$(wc -l <"$DATA/big.txt")
reached_1gb=$(echo "$end_line" | field line)

for _ in $(seq $RUNS); do "$OUT/end_driver" "$DATA" 2 end | grep '^end ' | field ms; done >"$OUT/end_million.ms"
end_million=$(median <"$OUT/end_million.ms")
reached_million=$("$OUT/end_driver" "$DATA" 2 end | grep '^end ' | field line)

# A backward slide near the start and at the end of the 1 GB chapter: the slowest PgUp
# of a run of them, which is the one that slides the window back.
pgups=$(printf 'pgup %.0s' $(seq 18))
slide_back() { "$OUT/end_driver" "$DATA" 1 "$@" $pgups | grep '^pgup ' | field ms | sort -n | tail -1; }
for _ in $(seq $RUNS); do slide_back $(printf 'pgdn %.0s' $(seq 17)); done >"$OUT/back_start.ms"
for _ in $(seq $RUNS); do slide_back end; done >"$OUT/back_end.ms"
back_start=$(median <"$OUT/back_start.ms")
back_end=$(median <"$OUT/back_end.ms")

# Peak memory of the whole run: open the chapter, End, leave.
rss() { /usr/bin/time -f %M "$OUT/end_driver" "$DATA" "$1" end esc 2>&1 >/dev/null | tail -1; }
rss_1gb=$(rss 1)
rss_10=$(rss 3)

declare -A P
if [ "$have_binary" = 1 ]; then
    while read -r k v; do P[$k]=$v; done < <(python3 bench/viewer_pty.py "$BUILD/quorvane" "$DATA")
fi
p() { echo "${P[$1]:-n/a}"; }

status=0
check() {  # check NAME OK_EXPRESSION
    if awk "BEGIN {exit !($2)}"; then echo "ok   $1"; else echo "FAIL $1"; status=1; fi
}

{
    echo "| Measure | Viewer | Reference | Ratio |"
    echo "|---|---|---|---|"
    echo "| End, 1 GB chapter ($lines_1gb lines), headless | $end_1gb ms | wc -l $wc_ms ms | $(ratio "$end_1gb" "$wc_ms") |"
    echo "| End, 1 GB chapter, in the terminal | $(p program_end_1gb_ms) ms | wc -l $wc_ms ms | $(ratio "$(p program_end_1gb_ms)" "$wc_ms") |"
    echo "| End, 1,000,000 lines, headless | $end_million ms | | |"
    echo "| Backward slide at the end of the 1 GB chapter, headless | $back_end ms | near its start $back_start ms | $(ratio "$back_end" "$back_start") |"
    echo "| End, 1,000,000 lines, in the terminal | $(p program_end_million_ms) ms | less G $(p less_G_million_ms) ms | $(ratio "$(p program_end_million_ms)" "$(p less_G_million_ms)") |"
    echo "| End, 1,000,000 lines, in the terminal | $(p program_end_million_ms) ms | less -n G $(p less_n_G_million_ms) ms | $(ratio "$(p program_end_million_ms)" "$(p less_n_G_million_ms)") |"
    echo "| Peak RSS, open + End, headless | 1 GB: $rss_1gb KB | 10 lines: $rss_10 KB | $(ratio "$rss_1gb" "$rss_10") |"
    echo "| Peak RSS, open + End, in the terminal | 1 GB: $(p program_rss_1gb_end_kb) KB | 10 lines: $(p program_rss_10_lines_kb) KB | $(ratio "$(p program_rss_1gb_end_kb)" "$(p program_rss_10_lines_kb)") |"
    for key in down pgdn; do
        name=$([ $key = down ] && echo Down || echo PgDn)
        echo "| $name: bytes to the terminal (median) | $(p program_${key}_bytes) | less $(p less_${key}_bytes) | $(ratio "$(p program_${key}_bytes)" "$(p less_${key}_bytes)") |"
        echo "| $name: CPU per key | $(p program_${key}_cpu_ms) ms | less $(p less_${key}_cpu_ms) ms | $(ratio "$(p program_${key}_cpu_ms)" "$(p less_${key}_cpu_ms)") |"
        echo "| $name: time to the last byte (median) | $(p program_${key}_ms) ms | less $(p less_${key}_ms) ms | $(ratio "$(p program_${key}_ms)" "$(p less_${key}_ms)") |"
    done
    echo "| Autoscroll at 9: time per step ($(p autoscroll_steps) steps in 5 s) | $(p autoscroll_ms_per_step) ms | 20 ms of waits | $(ratio "$(p autoscroll_ms_per_step)" 20) |"
    echo "| Autoscroll at 9: CPU | $(p autoscroll_cpu_percent)% | limit 5% | $(ratio "$(p autoscroll_cpu_percent)" 5) |"
} | tee "$OUT/viewer.md"

echo
check "End reaches the last line of the 1 GB chapter ($reached_1gb of $lines_1gb)" "$reached_1gb == $lines_1gb"
check "End reaches the last of the million lines ($reached_million)" "$reached_million == 1000000"
check "End on 1 GB within 2x wc -l ($end_1gb ms, $wc_ms ms)" "$end_1gb <= 2 * $wc_ms"
check "A backward slide at the end costs what one near the start does (within 3x + 1 ms)" "$back_end <= 3 * $back_start + 1"
check "Memory bounded: 1 GB chapter within 1 MB of the 10-line one" "$rss_1gb - $rss_10 <= 1024"
if [ "$have_binary" = 1 ]; then
    check "End on 1 GB in the terminal within 2x wc -l" "$(p program_end_1gb_ms) <= 2 * $wc_ms"
    check "Memory bounded in the terminal: 1 GB chapter within 1 MB of the 10-line one" \
        "$(p program_rss_1gb_end_kb) - $(p program_rss_10_lines_kb) <= 1024"
    check "Autoscroll at 9 under 5% CPU" "$(p autoscroll_cpu_percent) < 5"
    check "Autoscroll at 9 keeps its pace (under 25 ms a step)" "$(p autoscroll_ms_per_step) < 25"
    # The speaker idle between two tones: the thread sleeps and the stream stops.
    speaker_dir=$(mktemp -d)
    speaker_line=$("$OUT/speaker_idle" "$speaker_dir")
    rm -rf "$speaker_dir"
    echo "speaker: $speaker_line"
    check "An idle speaker costs under 50 ms of CPU in 150 ms" "$(echo "$speaker_line" | field idle_cpu_ms) < 50"
    check "An idle speaker writes no silence (under 20 ms of it)" "$(echo "$speaker_line" | field idle_silence_ms) < 20"
    check "The speaker writes at the clock's pace" \
        "$(echo "$speaker_line" | field written_ms) < $(echo "$speaker_line" | field wall_ms) + 20"
else
    echo "skip the terminal measurements: the program did not build"
fi

# The search and the print of the same 1 GB chapter.
echo
bench/search.sh "$DATA" || status=1

# The publication checker on the same chapter, against wc -l.
echo
bench/check.sh "$DATA" || status=1

# Opening a 1 MB ANSI-art chapter against a 1 MB text chapter.
echo
bench/art.sh || status=1

# The goals, each against the tool a reader would use instead, side by side in one run.
# The many-match search is compared with the search as it was before it scanned blocks:
# the same driver built from that commit's tree, on the same chapter in the same run.
echo
REF_COMMIT=724871465ab949e5e0e4535c8c058e90ee007493
REF=$OUT/reference
. bench/reference_tree.sh
reference_tree "$REF_COMMIT" "$REF"
cp bench/search_many_driver.cpp "$REF/src/bench/"
cmake -S "$REF/src" -B "$REF/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$REF/build" --target quorvane_core -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -I"$REF/src" "$REF/src/bench/search_many_driver.cpp" "$REF/build/libquorvane_core.a" -lutf8proc -lpthread \
    -o "$OUT/ref_many_driver"
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/search_many_driver.cpp "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
    -o "$OUT/many_driver"
mkdir -p "$OUT/sound"
python3 -c 'import sys; open(sys.argv[1], "w").write("\n".join(
    ["Bench", "with sound", "", "", "", "sound on", "", "Ten lines"] + [""] * 19 + ["ten.txt"]) + "\n")' \
    "$OUT/sound/zorp.loc"
cp "$DATA/ten.txt" "$OUT/sound/"
# The UTF-8 goals: the same prose as a CP437 and as a UTF-8 chapter, searched by the
# search driver of this build.
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. bench/search_driver.cpp "$BUILD/libquorvane_core.a" -lutf8proc -lpthread \
    -o "$OUT/utf8_search_driver"
UTF8_DATA=$OUT/data-utf8
python3 bench/gen_utf8.py "$UTF8_DATA"
cat "$UTF8_DATA/cp437.txt" "$UTF8_DATA/utf8.txt" "$UTF8_DATA/chinese.txt" "$UTF8_DATA/latcyr.txt" >/dev/null
# The program as it was before the screen held characters of every script, whose CP437
# figures this build's are held to.
BEFORE_COMMIT=6f831ed6c9059b73969fa2e3c62116188be83206
BEFORE=$OUT/reference-before
reference_tree "$BEFORE_COMMIT" "$BEFORE"
cmake -S "$BEFORE/src" -B "$BEFORE/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$BEFORE/build" --target quorvane quorvane_core -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -I"$BEFORE/src" "$BEFORE/src/bench/end_driver.cpp" "$BEFORE/build/libquorvane_core.a" -lpthread \
    -o "$OUT/before_end_driver"
if [ "$have_binary" = 1 ]; then
    goals_status=0
    python3 bench/goals.py "$BUILD/quorvane" "$OUT/end_driver" "$OUT/many_driver" "$OUT/ref_many_driver" \
        "$DATA" "$OUT/sound" "$OUT/utf8_search_driver" "$UTF8_DATA" "$BEFORE/build/quorvane" "$OUT/before_end_driver" >"$OUT/goals.txt" || goals_status=1
    cat "$OUT/goals.txt"
    [ "$goals_status" = 0 ] || status=1
    # The table of this run goes into docs/bench.md and the README, between their markers.
    python3 bench/put_table.py "$OUT/goals.txt" "$OUT/viewer.md" docs/bench.md README.md
else
    echo "FAIL: the goals are measured in the terminal, and the program did not build"
    status=1
fi
exit $status
