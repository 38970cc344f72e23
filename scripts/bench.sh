#!/usr/bin/env bash
# Builds and runs both benchmark harnesses: the core (Google Benchmark, with
# the C peers in the same binary) and the Java harness through JNI (with
# BouncyCastle in the same JVM). Optional argument: a filter (a family name).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
sultra_require_packages "${SULTRA_BUILD_PACKAGES[@]}" "${SULTRA_TEST_PACKAGES[@]}"
filter="${1:-}"

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSULTRA_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null

build-bench/bench/core_bench --benchmark_filter="${filter:-.}" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_display_aggregates_only=true
java -Dkelvadsultra.library="$PWD/build-bench/libkelvadsultra.so" \
     -cp build-bench/java/kelvadsultra.jar:build-bench/java/kelvadsultra-bench.jar:/usr/share/java/bcprov.jar \
     com.nuvaro.security.gost.bench.JniBench "$filter"
