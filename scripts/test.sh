#!/usr/bin/env bash
# Sets up and builds Varrow, then runs the whole test suite with ctest. A
# private PulseAudio server with a null sink is started for the tests that need
# sound, and stopped at the end; each test program that needs a real window
# starts an Xvfb display of its own.
# Usage: scripts/test.sh [extra ctest arguments...]
# VARROW_NO_SETUP=1 skips the set-up and build (the caller built what it runs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${VARROW_NO_SETUP:-}" ] || scripts/setup.sh
BUILD_DIR="${VARROW_BUILD_DIR:-build}"

RUNTIME=$(mktemp -d /tmp/varrow-test-runtime.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUNTIME"
}
trap cleanup EXIT

# Sound server: anonymous access on a private socket, one null sink.
mkdir -p "$RUNTIME/pulse"
XDG_RUNTIME_DIR="$RUNTIME" HOME="$RUNTIME" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --no-cpu-limit --log-target=file:"$RUNTIME/pulse.log" \
  -L "module-native-protocol-unix socket=$RUNTIME/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=varrow_null rate=48000" \
  -L "module-always-sink" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$RUNTIME/pulse/native"
export VARROW_PULSE_SERVER="$PULSE_SERVER"

# No desktop message bus: with an X display and no bus address, libdbus would
# try to start one for the display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$RUNTIME/no-session-bus"

# The window tests must run on a real display, not skip for want of one.
export VARROW_REQUIRE_DISPLAY=1

for _ in $(seq 50); do
  if pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done

cd "$BUILD_DIR"
# Each test program plays recordings in real time on several threads of its
# own, so the programs run two cores apiece (VARROW_TEST_JOBS overrides).
jobs="${VARROW_TEST_JOBS:-$(( $(nproc) / 2 ))}"
ctest --output-on-failure -j"$(( jobs > 0 ? jobs : 1 ))" "$@"
