#!/usr/bin/env bash
# Builds and runs both benchmark harnesses and prints one table: the core
# (Google Benchmark, with the C and C++ peers in the same binary) and the Java
# harness through JNI (with BouncyCastle in the same JVM), medians and ratios
# ours/peer from this one run, and in both harnesses the thread rows
# (threads_...: 1, 2, 4 and 8 threads, each row's ratio to one thread).
# Optional argument: a filter, a regular expression over the operation names
# (ecb_1MiB, cfb, sign_, threads_ ...) that selects the rows of both
# harnesses. Not part of the tests. scripts/bench_compare.sh runs the Java
# harness against two builds of the provider alternately, for new/old ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
sultra_require_packages "${SULTRA_BUILD_PACKAGES[@]}" "${SULTRA_TEST_PACKAGES[@]}" python3
filter="${1:-}"
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSULTRA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$jobs" >/dev/null

# Five repetitions of at least 0.1 s each: medians within the five-minute budget.
echo "core harness..." >&2
build-bench/bench/core_bench --benchmark_filter="${filter:-.}" --benchmark_repetitions=5 \
    --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >build-bench/core_bench.json || true
echo "Java harness..." >&2
java -Dkelvadsultra.library="$PWD/build-bench/libkelvadsultra.so" \
     -Dbench.samples=5 -Dbench.sampleMillis=150 -Dbench.warmupMillis=400 \
     -cp build-bench/java/kelvadsultra.jar:build-bench/java/kelvadsultra-bench.jar:/usr/share/java/bcprov.jar \
     com.nuvaro.security.gost.bench.JniBench --tsv $filter >build-bench/jni_bench.tsv

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
     "$(nproc) cores; command: scripts/bench.sh $filter"
python3 scripts/bench_table.py build-bench/core_bench.json build-bench/jni_bench.tsv
