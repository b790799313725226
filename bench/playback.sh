#!/usr/bin/env bash
# Playback benchmarks, outside the test suite, each against the FFmpeg command
# line in the same run:
#  1. throughput: `varrow-tool play --untimed` of 4-, 8- and 12-channel KVR
#     recordings at D1, 720p and 1080p against `ffmpeg -threads 4` decoding
#     the same elementary streams to null; ratio = ffmpeg time / ours.
#  2. real time: twelve 720p channels at x1 for 60 s, forwards and
#     backwards (pictures shown per picture due, inter-channel skew, CPU,
#     peak memory), and speed positions 0, 2, 4, 6 and 8 both ways (recording
#     seconds per wall second against the speed, beside ffmpeg -re's pace).
#  3. seek: time from a seek request to a picture of the new position in
#     every slot (GOP 25), in the 12 x 720p recording.
#  4. export: `varrow-tool export` of a 60 s span of every channel against
#     `ffmpeg -ss -t -c copy` of the same span.
# Recordings are written once under the data folder.
# Usage: bench/playback.sh [data folder]  (default build/bench-data/playback)
#        SECONDS_THROUGHPUT (default 10), SEEKS (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VARROW_BUILD_DIR:-build}"
DATA="${1:-$BUILD_DIR/bench-data/playback}"
T_SECONDS="${SECONDS_THROUGHPUT:-10}"
SEEKS="${SEEKS:-20}"
cmake --build "$BUILD_DIR" --target varrow-bench-playback varrow-tool -- -j8 >/dev/null
BENCH="$BUILD_DIR/varrow-bench-playback"
TOOL="$BUILD_DIR/varrow-tool"

# Makes (once) a recording; prints the folder.
recording() {  # channels size seconds
  local dir="$DATA/$1x$2-$3s"
  if [ ! -f "$dir/made.json" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$BENCH" make "$dir" "$1" "$2" "$3" > "$dir/made.json"
  fi
  echo "$dir"
}
kvr_of() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["kvr"])' "$1/made.json"; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

echo "== throughput (${T_SECONDS} s recordings, GOP 25)"
printf "%-10s %10s %10s %8s\n" recording "ours s" "ffmpeg s" ratio
for size in d1 720p 1080p; do
  for ch in 4 8 12; do
    dir=$(recording "$ch" "$size" "$T_SECONDS")
    kvr=$(kvr_of "$dir")
    cat "$kvr" "$dir"/ch*.h264 >/dev/null
    ours=$(seconds "$TOOL" play --untimed "$kvr")
    args=()
    maps=()
    for i in $(seq 1 "$ch"); do args+=(-threads 4 -i "$dir/ch$i.h264"); maps+=(-map "$((i - 1)):v"); done
    theirs=$(seconds ffmpeg -nostdin -v error "${args[@]}" "${maps[@]}" -f null -)
    printf "%-10s %10.2f %10.2f %8.2f\n" "${ch}x$size" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
  done
done

echo "== real time: 12 x 720p at x1 for 60 s"
dir=$(recording 12 720p 62)
kvr=$(kvr_of "$dir")
"$BENCH" realtime "$kvr" 60

echo "== reverse: 12 x 720p at x1 backwards for 60 s"
"$BENCH" realtime "$kvr" 60 reverse

echo "== speeds: 12 x 720p, recording seconds per wall second against the speed"
# The FFmpeg command line's own real-time pace (-re) on channel 1 of the
# same recording, in the same run, as the reference for x1.
theirs=$(seconds ffmpeg -nostdin -v error -re -framerate 25 -i "$dir/ch1.h264" -t 10 -f null -)
printf "ffmpeg -re: 10 s of recording in %.3f s: pace %.4f\n" "$theirs" "$(echo "10 / $theirs" | bc -l)"
for p in 0 2 4 6 8; do
  # Long enough to measure, short enough to stay inside the 62 s recording.
  wall=$(python3 -c "print(max(4, min(20, int(55 / (2 ** ($p - 4))))))")
  "$BENCH" realtime "$kvr" "$wall" "$p"
  "$BENCH" realtime "$kvr" "$wall" reverse "$p"
done

echo "== seek: 12 x 720p, GOP 25, $SEEKS seeks"
"$BENCH" seek "$kvr" "$SEEKS"

echo "== export: 60 s span of 12 x 720p"
out="$DATA/export-out"
rm -rf "$out" && mkdir -p "$out"
ours=$(seconds "$TOOL" export "$kvr" --from 1 --to 61 --channels 1,2,3,4,5,6,7,8,9,10,11,12 --out "$out")
rm -rf "$out" && mkdir -p "$out"
# FFmpeg cannot read the recording itself: it copies the same span of the
# channels' elementary streams, all in one run.
args=()
for i in $(seq 1 12); do args+=(-framerate 25 -ss 1 -t 60 -i "$dir/ch$i.h264"); done
for i in $(seq 1 12); do args+=(-map "$((i - 1)):v" -c copy -y "$out/ch$i.avi"); done
theirs=$(seconds ffmpeg -nostdin -v error "${args[@]}")
printf "varrow-tool export %.2f s, ffmpeg -ss -t -c copy %.2f s, ratio ffmpeg/ours %.2f\n" \
  "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
