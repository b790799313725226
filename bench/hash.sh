#!/usr/bin/env bash
# SHA-256 of a folder as the player checks it (`varrow-tool verify DIR`, the
# code behind backup verification, export records and the Verify command)
# against `sha256sum --quiet -c SHA256SUMS` on the same page-cached files in
# the same run; the median of RUNS runs of each as MB/s, the ratio of the rates ours /
# sha256sum, and the peak memory of both. The disk's own read speed for the
# same files (`dd iflag=direct`, bypassing the page cache) is given beside.
# Usage: bench/hash.sh [BUILD_DIR] (default ./build; build varrow-tool first)
# FILES (default 4) files of MIB (default 256) MiB each, RUNS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
RUNS="${RUNS:-5}"
FILES="${FILES:-4}"
MIB="${MIB:-256}"
DIR="$BUILD_DIR/bench-fixtures/hash-${FILES}x${MIB}"
mkdir -p "$DIR"

for i in $(seq "$FILES"); do
  f="$DIR/clip$i.avi"
  if [ ! -f "$f" ]; then
    head -c $((MIB * 1048576)) /dev/urandom >"$f.part" && mv "$f.part" "$f"
  fi
done
(cd "$DIR" && [ -f SHA256SUMS ] || sha256sum clip*.avi >SHA256SUMS)
bytes=$(cat "$DIR"/clip*.avi | wc -c)
cat "$DIR"/clip*.avi >/dev/null  # page cache

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
ours_cmd=("$BUILD_DIR/varrow-tool" verify "$DIR")
theirs_cmd=(bash -c "cd '$DIR' && sha256sum --quiet -c SHA256SUMS")

"${ours_cmd[@]}" >/dev/null || { echo "verify failed" >&2; exit 1; }
ours=$(for _ in $(seq "$RUNS"); do seconds_of "${ours_cmd[@]}"; done | median)
theirs=$(for _ in $(seq "$RUNS"); do seconds_of "${theirs_cmd[@]}"; done | median)
disk=$(for f in "$DIR"/clip*.avi; do dd if="$f" of=/dev/null bs=4M iflag=direct 2>&1; done |
  awk '/copied/ { b += $1; s += $(NF - 3) } END { printf "%.0f", b / s / 1e6 }')
printf 'hash: %d MB in %d files, ours %.3f s (%.0f MB/s), sha256sum %.3f s (%.0f MB/s), ratio %.2f (ours / sha256sum MB/s), disk (direct) %s MB/s, peak memory ours %s KiB, sha256sum %s KiB\n' \
  $((bytes / 1000000)) "$FILES" "$ours" "$(echo "$bytes / $ours / 1000000" | bc -l)" \
  "$theirs" "$(echo "$bytes / $theirs / 1000000" | bc -l)" "$(echo "$theirs / $ours" | bc -l)" \
  "$disk" "$(peak_kib "${ours_cmd[@]}")" "$(peak_kib "${theirs_cmd[@]}")"
