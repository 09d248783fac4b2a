#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS seconds: first on every saved reproducer in fuzz/regressions/,
# then from a scratch copy of its committed seed corpus in fuzz/corpus/, so that the
# committed corpus stays small. Fails on any crash, leak, timeout or out-of-memory.
#
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
#   BUILD_DIR   build folder (default: build-fuzz)
#   FUZZ_OUT    where scratch corpora, findings and logs go (default: a new temporary folder)
#   FUZZ_JOBS   how many targets run at once (default: 1)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-fuzz}"

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds="$1"
shift
all_targets=(fuzz_verifier fuzz_der fuzz_history fuzz_document_name)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
jobs="${FUZZ_JOBS:-1}"

# What the build needs, installed only when missing (as scripts/setup.sh does).
packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libssl-dev nlohmann-json3-dev
          clang libclang-rt-14-dev)
"$here/scripts/install_packages.sh" "${packages[@]}"

(cd "$here" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

out="${FUZZ_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/weryfikator-fuzz.XXXXXX")}"
mkdir -p "$out"
rm -f "$out"/*.summary
echo "Scratch corpora, findings and logs: $out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp:print_suppressions=0}"

# Runs one target; its summary line goes to $out/<target>.summary.
run_target() {
    local target="$1"
    local binary="$build/fuzz/$target"
    local work="$out/$target"
    local log="$work/fuzz.log"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp -R "$here/fuzz/corpus/$target/." "$work/corpus/"

    # Every reproducer ever saved must stay fixed.
    local regressions="$here/fuzz/regressions/$target"
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        if ! nice -n 19 "$binary" -timeout=25 -rss_limit_mb=2048 "$regressions"/* \
                >"$work/regressions.log" 2>&1; then
            echo "$target: FAILED on a saved reproducer (see $work/regressions.log)" \
                | tee "$out/$target.summary"
            return 1
        fi
    fi

    local status=0
    # The outer timeout only catches a fuzzer that stops answering altogether.
    nice -n 19 timeout --kill-after=30 $((seconds + 300)) "$binary" \
        -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$log" 2>&1 || status=$?
    local executions
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if ((status != 0)); then
        echo "$target: FAILED (exit $status) after ${executions:-?} executions;" \
             "findings in $work/findings, log $log" | tee "$out/$target.summary"
        grep -m 5 -E "ERROR|SUMMARY|fuzz_[a-z_]+: " "$log" || true
        return 1
    fi
    echo "$target: ${executions:-?} executions in ${seconds} s, no crash, leak or timeout" \
        | tee "$out/$target.summary"
}

failed=0
running=()
for target in "${targets[@]}"; do
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "$target: no such fuzz target" >&2
        failed=1
        continue
    fi
    run_target "$target" &
    running+=($!)
    if ((${#running[@]} >= jobs)); then
        wait "${running[0]}" || failed=1
        running=("${running[@]:1}")
    fi
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done

echo "---"
cat "$out"/*.summary 2>/dev/null || true
exit "$failed"
