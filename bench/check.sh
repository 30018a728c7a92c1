#!/usr/bin/env bash
# The publication checker on a publication of one 1 GB chapter against wc -l on that
# chapter, medians of 7 runs taking turns: the check reads the chapter once and must take
# at most twice wc -l's time.
# Usage: bench/check.sh [DATA_DIR]   (default bench/out/data, made by bench/gen.py)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=bench/out
DATA=${1:-$OUT/data}
BUILD=$OUT/build-check
LIMIT_RATIO=2
RUNS=7

python3 bench/gen.py "$DATA"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target quorvane -j "$(nproc)" >/dev/null

# A publication whose only chapter is the 1 GB one.
PUB=$OUT/check-pub
mkdir -p "$PUB"
ln -sf "$(realpath "$DATA/big.txt")" "$PUB/big.txt"
{ printf 'Bench\n\n\n\n\nno sound\n\nOne gigabyte\n'; printf '\n%.0s' $(seq 19); printf 'big.txt\n'; } >"$PUB/zorp.loc"
cat "$DATA/big.txt" >/dev/null  # into the page cache for every run below

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ms_of() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null || true; t1=$(date +%s%N); echo $(((t1 - t0) / 1000000)); }
# The two take turns, so that a busy moment of the machine falls on both alike.
: >"$OUT/check.ms"
: >"$OUT/check_wc.ms"
for _ in $(seq $RUNS); do
    ms_of "$BUILD/quorvane" --check "$PUB" >>"$OUT/check.ms"
    ms_of wc -l "$DATA/big.txt" >>"$OUT/check_wc.ms"
done
check_ms=$(median <"$OUT/check.ms")
wc_ms=$(median <"$OUT/check_wc.ms")
ratio=$(awk -v a="$check_ms" -v b="$wc_ms" 'BEGIN {printf "%.2f", a / b}')
echo "| --check, 1 GB chapter | $check_ms ms | wc -l $wc_ms ms | $ratio |"
"$BUILD/quorvane" --check "$PUB" || true
awk -v r="$ratio" -v l="$LIMIT_RATIO" 'BEGIN {exit !(r <= l)}' || { echo "FAIL: --check takes more than ${LIMIT_RATIO}x wc -l"; exit 1; }
