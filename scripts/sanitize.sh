#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer (warnings
# as errors) and runs it headless. Any sanitizer report fails the test that raised it.
#
# Usage: scripts/sanitize.sh [thread] [ctest arguments...]
#   (no mode)  the whole suite under ASan+UBSan, in BUILD_DIR (default: build-asan-ubsan)
#   thread     the tests of the verifier, the analysis job and the history under
#              ThreadSanitizer, in BUILD_DIR (default: build-tsan). Tests that hand data
#              between threads through Qt's event queue are left out: an uninstrumented Qt
#              synchronises that queue through futexes hidden from ThreadSanitizer, which then
#              reports races that are not there (the widget tests, and the analysis test that
#              runs the job on a QThread).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

mode="address"
if [ "${1:-}" = "thread" ]; then
    mode="thread"
    shift
fi

export QT_QPA_PLATFORM=offscreen
# The first report ends the process, so the test that raised it fails.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ "$mode" = "address" ]; then
    build="${BUILD_DIR:-$here/build-asan-ubsan}"
    # setup.sh installs what is missing (apt-get), configures and builds everything.
    "$here/scripts/setup.sh" "$build" -DSANITIZE=address,undefined -DWERROR=ON
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1}"
    # Only third-party libraries are suppressed there (see the file).
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp:print_suppressions=0}"
    cd "$build"
    ctest --output-on-failure -j"$(nproc)" "$@"
    exit
fi

build="${BUILD_DIR:-$here/build-tsan}"
"$here/scripts/setup.sh" "$build" -DSANITIZE=thread -DWERROR=ON
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cd "$build"
# The verifier's and the history's tests are registered one by one; the analysis job's run
# as one executable.
ctest --output-on-failure -j"$(nproc)" -E '^(ui_tests|ui_frame_no_assets|analysis_|offline_)' "$@"
echo "analysis_tests under ThreadSanitizer:"
TZ=Europe/Warsaw ./bin/analysis_tests \
    --gtest_filter='-WorkerTest.RunsOnAWorkerThreadAndDeliversToTheMainThread'
