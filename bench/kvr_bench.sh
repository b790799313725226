#!/usr/bin/env bash
# KVR reader benchmarks, outside the test suite:
#  1. `varrow-tool packets` over a page-cached one-hour KVR file of about 1 GiB
#     (four D1 channels of real H.264, voice packets, GPS records) against
#     `cat FILE > /dev/null` in the same run; median of five runs each.
#  2. The median time of 100 random seeks (seek and first packet) in that file.
# Usage: bench/kvr_bench.sh [data folder]  (default build/bench-data)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VARROW_BUILD_DIR:-build}"
DATA="${1:-$BUILD_DIR/bench-data}"
cmake --build "$BUILD_DIR" --target kvr_bench varrow-tool -- -j8 >/dev/null  # built with VARROW_BUILD_BENCH (on by default)
mkdir -p "$DATA"
FILE="$DATA/hour.kvr"
[ -f "$FILE" ] || "$BUILD_DIR/kvr_bench" make "$FILE" --seconds 3600 --kbps 560

# Seconds of wall time of a command, its output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

cat "$FILE" >/dev/null  # into the page cache
bytes=$(stat -c %s "$FILE")
cat_s=$(for _ in 1 2 3 4 5; do seconds cat "$FILE"; done | median)
tool_s=$(for _ in 1 2 3 4 5; do seconds "$BUILD_DIR/varrow-tool" packets "$FILE"; done | median)
start_s=$(for _ in 1 2 3 4 5; do seconds "$BUILD_DIR/varrow-tool" packets "$FILE" --limit 0; done | median)
packets=$("$BUILD_DIR/varrow-tool" packets "$FILE" | wc -l)
peak_kb=$( { /usr/bin/time -f %M "$BUILD_DIR/varrow-tool" packets "$FILE" >/dev/null; } 2>&1 | tail -1)

awk -v b="$bytes" -v c="$cat_s" -v t="$tool_s" -v s="$start_s" -v n="$packets" -v m="$peak_kb" 'BEGIN {
  printf "file: %.2f GiB, %d packets\n", b / 2^30, n
  printf "cat:                 %.3f s  %7.0f MB/s\n", c, b / c / 1e6
  printf "varrow-tool packets: %.3f s  %7.0f MB/s  ratio to cat %.2f  peak RSS %d KiB\n", t, b / t / 1e6, c / t, m
  printf "  without the start-up of the tool (%.3f s): ratio to cat %.2f\n", s, c / (t - s)
}'
"$BUILD_DIR/kvr_bench" seek "$FILE" --count 100 --seed 1
