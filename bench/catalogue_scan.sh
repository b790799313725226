#!/usr/bin/env bash
# Folder scans as the player runs them (varrow-bench-scan: walk, names,
# probes, list insertion) against `find DIR -type f -printf '%s\n'` over the
# same tree (find then stats every file, as the scan must for the sizes), in
# the same run, interleaved, on page-cached trees:
#  - 10,000 long-named AVI recordings in 20 day folders (names carry every
#    field, so nothing is probed): ratio = scan / find of the wall times and
#    of the CPU times, target at most 1.5;
#  - 1,000 short-named KVR recordings (hard links of one 10 s four-channel
#    D1 recording), each probed: cost per file and bytes read per probe
#    (target at most 64 KiB).
# The scan time is measured inside the program (the player scans from a
# running process); the whole process, start-up included, is shown beside it.
# Usage: bench/catalogue_scan.sh [BUILD_DIR] (default ./build; build it first)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
RUNS="${RUNS:-15}"
BENCH="$BUILD_DIR/varrow-bench-scan"
DIR=$(mktemp -d /tmp/varrow-bench-scan.XXXXXX)
trap 'rm -rf "$DIR"' EXIT

"$BENCH" make-long "$DIR/long" 10000 >/dev/null
"$BENCH" make-kvr "$DIR/kvr" 1000 >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
wall() {  # command...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

find "$DIR" -type f >/dev/null  # page cache
"$BENCH" scan "$DIR/long" >/dev/null
scan_s=() scan_cpu=() find_s=() find_cpu=() process_s=()
for _ in $(seq "$RUNS"); do
  find_json=$("$BENCH" find "$DIR/long")
  find_s+=("$(echo "$find_json" | field seconds)")
  find_cpu+=("$(echo "$find_json" | field cpu_seconds)")
  scan_json=$("$BENCH" scan "$DIR/long")
  scan_s+=("$(echo "$scan_json" | field seconds)")
  scan_cpu+=("$(echo "$scan_json" | field cpu_seconds)")
  process_s+=("$(wall "$BENCH" scan "$DIR/long")")
done
find_m=$(printf '%s\n' "${find_s[@]}" | median)
find_cpu_m=$(printf '%s\n' "${find_cpu[@]}" | median)
scan_m=$(printf '%s\n' "${scan_s[@]}" | median)
scan_cpu_m=$(printf '%s\n' "${scan_cpu[@]}" | median)
process_m=$(printf '%s\n' "${process_s[@]}" | median)
long_json=$("$BENCH" scan "$DIR/long")
printf 'long names, 10000 files: scan %.4f s (CPU %.4f s; whole process %.4f s), find -printf %%s %.4f s (CPU %.4f s), ratio scan/find %.2f wall, %.2f CPU (process %.2f), rows %s, peak memory %s KiB\n' \
  "$scan_m" "$scan_cpu_m" "$process_m" "$find_m" "$find_cpu_m" "$(echo "$scan_m / $find_m" | bc -l)" \
  "$(echo "$scan_cpu_m / $find_cpu_m" | bc -l)" "$(echo "$process_m / $find_m" | bc -l)" \
  "$(echo "$long_json" | field rows)" "$(echo "$long_json" | field peak_rss_kib)"

"$BENCH" scan "$DIR/kvr/tree" >/dev/null
kvr_s=()
for _ in $(seq "$RUNS"); do kvr_s+=("$("$BENCH" scan "$DIR/kvr/tree" | field seconds)"); done
kvr_m=$(printf '%s\n' "${kvr_s[@]}" | median)
kvr_json=$("$BENCH" scan "$DIR/kvr/tree")
kvr_find=$(for _ in $(seq "$RUNS"); do wall find "$DIR/kvr/tree" -type f; done | median)
printf 'short KVR names, 1000 probed files: scan %.4f s (%.1f us per file), find %.4f s, bytes read per probe %s, peak memory %s KiB\n' \
  "$kvr_m" "$(echo "$kvr_m * 1000" | bc -l)" "$kvr_find" \
  "$(echo "$kvr_json" | field read_bytes_per_probe)" "$(echo "$kvr_json" | field peak_rss_kib)"
