#!/usr/bin/env bash
# Builds Varrow with sanitizers in a build tree of its own and runs tests in it,
# with the sound server of scripts/test.sh:
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer,
#                                 the whole suite, in build-asan
#   scripts/sanitize.sh thread    ThreadSanitizer, the engine, playback, map-list
#                                 and sensor tests, in build-tsan
# Any report fails the test that caused it. Extra arguments go to ctest. The
# thread build expects the packages of scripts/setup.sh to be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:?usage: scripts/sanitize.sh address|thread [ctest arguments...]}"
shift
root="$PWD"
case "$kind" in
  address)
    export VARROW_BUILD_DIR="${VARROW_BUILD_DIR:-build-asan}"
    sanitize="address,undefined"
    # verify_asan_link_order=0: the window tests preload a library before the
    # sanitizer runtime (tests/gui/test.cmake).
    export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    # The checks of pace, spread and event-loop stalls measure wall time, which
    # instrumented code on a small machine cannot keep; everything else runs.
    export GTEST_FILTER="${GTEST_FILTER:--Pace.*:*BrowseFamily.*:BrowseWindow.*:Keys.ReverseKeepsPaceAndTheWindowsTogether:MainWindow.PlaysARecordingInStepAndClosesPromptly:WindowSoak.*:Transport.FastSpeedsFeedKeyFramesOnlyAndClosedSlotIsNotFed:Transport.DemoRecordingsPlayWithoutADroppedPicture:WindowDrawing.PicturesPaintOnlyTheirWindowsAndAreConvertedOnce:Transport.SetWithSoundPlaysInRealTime}"
    tests=()
    targets=()
    ;;
  thread)
    export VARROW_BUILD_DIR="${VARROW_BUILD_DIR:-build-tsan}"
    sanitize="thread"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
    # These two check that playback keeps up in real time (x4 shows every key
    # frame, D1 demo recordings without a dropped picture), which instrumented
    # code is too slow for.
    export GTEST_FILTER="${GTEST_FILTER:--Transport.FastSpeedsFeedKeyFramesOnlyAndClosedSlotIsNotFed:Transport.DemoRecordingsPlayWithoutADroppedPicture}"
    tests=(-R '^test_(engine_.*|playback.*|map_lists|sensor|sensor_ui)$')
    targets=(test_engine_clock test_engine_decoders test_engine_filter test_engine_queues
      test_engine_snapshot test_engine_sound test_engine_view test_map_lists test_sensor
      test_sensor_ui varrow-tool)
    [ ! -d tests/playback ] || targets+=(test_playback)
    ;;
  *) echo "unknown sanitizer: $kind (address or thread)" >&2; exit 2 ;;
esac
cmake -S . -B "$VARROW_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARROW_SANITIZE="$sanitize" -DVARROW_BUILD_BENCH=OFF >/dev/null
if ((${#targets[@]})); then  # only the tests that run
  cmake --build "$VARROW_BUILD_DIR" -j"${VARROW_JOBS:-$(nproc)}" --target "${targets[@]}" |
    { grep -Ev '^\[[0-9]+/[0-9]+\] ' || true; }
else  # packages, then everything
  scripts/setup.sh
fi
VARROW_NO_SETUP=1 exec scripts/test.sh "${tests[@]}" "$@"
