#!/usr/bin/env bash
# Builds every fuzz target and runs them all at once, each for SECONDS
# (default 600), starting from the kept inputs of fuzz/regressions/.
# Usage: fuzz/run-all.sh [SECONDS] [WORK_DIR]
# VARROW_FUZZ_TARGETS="avi_input flv_input" runs only those targets.
# Crashing inputs land in WORK_DIR/artifacts/<target>/; the exit status is 1
# when there are any. Logs: WORK_DIR/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-600}"
WORK="${2:-/tmp/varrow-fuzz}"
BUILD="${VARROW_FUZZ_BUILD_DIR:-build-fuzz}"
command -v clang++ >/dev/null || { echo "fuzz/run-all.sh needs clang (apt-get install clang)" >&2; exit 2; }
targets=${VARROW_FUZZ_TARGETS:-$(sed -n 's/^varrow_fuzz(\([a-z_0-9]*\) .*/\1/p' fuzz/CMakeLists.txt)}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DVARROW_BUILD_FUZZ=ON \
  -DVARROW_BUILD_TESTS=OFF -DVARROW_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build "$BUILD" -j"${VARROW_JOBS:-4}" --target $(printf 'fuzz_%s ' $targets) >/dev/null

scratch=$(mktemp -d /dev/shm/varrow-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$WORK/logs"
pids=()
for t in $targets; do
  mkdir -p "$WORK/corpus/$t" "$WORK/artifacts/$t"
  cp -n fuzz/regressions/"$t"/* "$WORK/corpus/$t/"
  TMPDIR="$scratch" "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$WORK/artifacts/$t/" "$WORK/corpus/$t" >"$WORK/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

printf '%-16s %12s %10s %8s\n' target runs corpus crashes
for t in $targets; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/logs/$t.log" | tail -1)
  crashes=$(find "$WORK/artifacts/$t" -type f | wc -l)
  printf '%-16s %12s %10s %8s\n' "$t" "${runs:-?}" "$(ls "$WORK/corpus/$t" | wc -l)" "$crashes"
  [ "$crashes" -eq 0 ] || status=1
done
exit $status
