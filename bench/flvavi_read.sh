#!/usr/bin/env bash
# Packet reading of FLV and AVI files by the player's readers against
# `ffmpeg -i FILE -c copy -f null -`, in the same run, on page-cached files.
# Prints the median of RUNS runs of each and the ratio ffmpeg / ours (above 1:
# the player's reader is faster), plus the peak memory of both.
# Usage: bench/flvavi_read.sh [BUILD_DIR] (default ./build; build it first)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
RUNS="${RUNS:-7}"
MINUTES="${MINUTES:-10}"
DIR="$BUILD_DIR/bench-fixtures"
mkdir -p "$DIR"

make_file() {  # container, codec arguments
  local out="$DIR/read-${MINUTES}min.$1"
  shift
  if [ ! -f "$out" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=704x576:rate=25" \
      -f lavfi -i "sine=r=11025" -t $((MINUTES * 60)) -pix_fmt yuv420p \
      -c:v libx264 -preset ultrafast -bf 0 -g 25 "$@" -ac 1 "$out.part.${out##*.}"
    mv "$out.part.${out##*.}" "$out"
  fi
  echo "$out"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

seconds_of() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

for file in "$(make_file flv -c:a adpcm_swf)" "$(make_file avi -c:a adpcm_ms -ar 8000)"; do
  cat "$file" >/dev/null  # page cache
  ours=$(for _ in $(seq "$RUNS"); do seconds_of "$BUILD_DIR/varrow-bench-read" "$file"; done | median)
  theirs=$(for _ in $(seq "$RUNS"); do seconds_of ffmpeg -nostdin -v error -i "$file" -c copy -f null -; done | median)
  ratio=$(echo "$theirs / $ours" | bc -l)
  printf '%s: %s MB, ours %.3f s, ffmpeg %.3f s, ratio %.2f, peak memory ours %s KiB, ffmpeg %s KiB\n' \
    "${file##*.}" "$(( $(stat -c %s "$file") / 1000000 ))" "$ours" "$theirs" "$ratio" \
    "$(peak_kib "$BUILD_DIR/varrow-bench-read" "$file")" \
    "$(peak_kib ffmpeg -nostdin -v error -i "$file" -c copy -f null -)"
done
