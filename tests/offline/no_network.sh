#!/usr/bin/env bash
# Runs complete verifications under `strace -f` and fails if any thread of the process
# opens a socket of another family than AF_UNIX, or connects one anywhere but a local path.
#
# AF_UNIX is allowed because on a desktop the toolkit itself talks to the display server
# (X11/Wayland) and to the session bus through local sockets; those never leave the machine.
# With QT_QPA_PLATFORM=offscreen none is expected, and each one seen is listed.
#
# Usage: no_network.sh ANALYSIS_TESTS UI_TESTS TRACE_DIR
# Exit 77 (skipped) when strace is missing or not allowed to trace.
set -uo pipefail
analysis_tests="$1"
ui_tests="$2"
traces="$3"

if ! command -v strace >/dev/null 2>&1; then
    echo "SKIP: strace is not installed"
    exit 77
fi
if ! strace -f -qq -e trace=none -o /dev/null true >/dev/null 2>&1; then
    echo "SKIP: strace may not trace here (ptrace not permitted)"
    exit 77
fi
rm -rf "$traces"
mkdir -p "$traces"
# LeakSanitizer stops the world with ptrace, which a process under strace cannot do.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

status=0
run_traced() {
    local name="$1"
    shift
    echo "== $name: $*"
    if ! strace -f -qq -e trace=%network,openat -o "$traces/$name.trace" "$@" \
            >"$traces/$name.out" 2>&1; then
        echo "FAIL: $name did not pass under strace:"
        tail -n 30 "$traces/$name.out"
        status=1
        return
    fi
    # The run really verified documents: the traced threads opened PDF files.
    if ! grep -q 'openat(.*\.pdf"' "$traces/$name.trace"; then
        echo "FAIL: $name opened no PDF file under the trace"
        status=1
    fi
    local sockets
    sockets="$(grep -E '(^|[[:space:]])socket\(' "$traces/$name.trace" || true)"
    local foreign
    foreign="$(grep -E '(^|[[:space:]])socket\(' "$traces/$name.trace" \
               | grep -vE 'socket\((AF_UNIX|AF_LOCAL),' || true)"
    local remote
    # Only AF_UNIX sockets exist then, so only a connect could name anything else.
    remote="$(grep -E '(^|[[:space:]])connect\(' "$traces/$name.trace" \
              | grep -vE 'sa_family=(AF_UNIX|AF_LOCAL)' || true)"
    if [ -n "$foreign$remote" ]; then
        echo "FAIL: $name used the network:"
        printf '%s\n' "$foreign" "$remote" | sed '/^$/d'
        status=1
    else
        echo "ok: $name opened $(printf '%s' "$sockets" | grep -c . || true) socket(s), all AF_UNIX"
        if [ -n "$sockets" ]; then printf '   %s\n' "$sockets"; fi
    fi
}

# The analysis job on fixture documents: on the calling thread and on a worker thread.
run_traced analysis "$analysis_tests" \
    --gtest_filter='WorkerTest.GenuineDocumentGivesTheWholeRecord:WorkerTest.SignatureProblemsTravelInsideDone:WorkerTest.RunsOnAWorkerThreadAndDeliversToTheMainThread'
# The window: drops, re-verification and overlapping verifications on the verify page.
run_traced window "$ui_tests" VerifyPageTest

exit "$status"
