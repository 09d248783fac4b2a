#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/), makes the signed test documents of about
# 1 MiB, 64 MiB and 512 MiB once, runs every measurement and prints a table of the figures
# with their targets. Linux only; needs xvfb-run for the window measurements.
#
# Usage: scripts/bench.sh [extra Google Benchmark flags]
# Environment: BUILD_DIR (default build-bench), BENCH_SIZES (MiB, default "1 64 512"),
#              BENCH_REPETITIONS (default 5), STARTUP_RUNS (default 7), STALL_RUNS (default 3).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build-bench}"
data="$build/bench-data"
read -r -a sizes <<< "${BENCH_SIZES:-1 64 512}"
repetitions="${BENCH_REPETITIONS:-5}"
startup_runs="${STARTUP_RUNS:-7}"
stall_runs="${STALL_RUNS:-3}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWERYFIKATOR_BENCH=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target \
    weryfikator_bench weryfikator_bench_documents weryfikator_startup weryfikator_stall
bin="$build/bin"

# The documents and the certificate that signs them come from one run of the generator.
if [ "$(cat "$data/documents.done" 2> /dev/null)" != "${sizes[*]}" ]; then
    rm -rf "$data"
    "$bin/weryfikator_bench_documents" "$data" "${sizes[@]}"
    echo "${sizes[*]}" > "$data/documents.done"
fi
# The window measured verifying finds its images and the documents' certificate here, and
# keeps its history apart from the user's.
ln -sfn "$bin/assets" "$data/assets"
mkdir -p "$data/appdata"
export APPDATA="$data/appdata"

load() { cut -d' ' -f1-3 /proc/loadavg; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
xvfb() { xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; }

echo "== load before: $(load) (1, 5, 15 min; $(nproc) cores)"
# The repetitions of all benchmarks are run in a shuffled order, so that a slow stretch of the
# machine weighs on a figure and on its limit alike instead of on one of them.
"$bin/weryfikator_bench" --documents="$data" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true "$@" | tee "$data/bench.log"

# Start-up: from just before exec to the first frame of the window, several runs.
startup() {
    for _ in $(seq "$startup_runs"); do
        # shellcheck disable=SC2016
        xvfb sh -c 'WERYFIKATOR_T0_NS=$(date +%s%N) exec "$0" "$@"' "$bin/weryfikator_startup" "$@" \
            2> /dev/null | awk '/^startup_ms/ { print $2 }'
    done
}
startup_app="$(startup | median)"
startup_finish_first="$(startup --finish-first | median)"

# The share of the processors' time the host of a virtual machine took away meanwhile
# (steal): a stall measured then is partly the host's.
cpu_times() { awk '/^cpu / { print $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9, $9 }' /proc/stat; }
read -r total_before steal_before <<< "$(cpu_times)"
stall_log="$(xvfb "$bin/weryfikator_stall" --resources="$data" --runs="$stall_runs" \
    "$data/bench-${sizes[-1]}MiB.pdf" 2> /dev/null)"
read -r total_after steal_after <<< "$(cpu_times)"
echo "$stall_log"
awk -v t="$((total_after - total_before))" -v s="$((steal_after - steal_before))" \
    'BEGIN { printf "== taken by the host (steal) during the stall runs: %.1f %%\n", t ? 100 * s / t : 0 }'
stall="$(awk '/^stall_max_ms/ { print $2 }' <<< "$stall_log")"

echo
echo "== Summary (medians; warm page cache; load after: $(load))"
sed -n '/^size /,$p' "$data/bench.log"
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v != "" && v + 0 <= t) ? "met" : "MISSED" }'; }
row() { printf '%-8s %-32s %11s %11s %7s  %-12s %s\n' "$@"; }
row window "start-up to first frame" "${startup_app:--} ms" "" "" "<= 500 ms" \
    "$(verdict "$startup_app" 500)"
row window "  old order: finish, then show" "${startup_finish_first:--} ms" "" "" "<= 500 ms" \
    "$(verdict "$startup_finish_first" 500)"
row window "longest stall, ${sizes[-1]} MiB verified" "${stall:--} ms" "" "" "<= 50 ms" \
    "$(verdict "$stall" 50)"
