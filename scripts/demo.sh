#!/usr/bin/env bash
# Builds the library and the Java demo, then runs the demo. Arguments go to
# the demo: a message to hash, or the path of a file.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
sultra_require_packages "${SULTRA_BUILD_PACKAGES[@]}"

cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DSULTRA_TESTS=OFF -DSULTRA_BENCH=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" >/dev/null

exec java -Dkelvadsultra.library="$PWD/build-demo/libkelvadsultra.so" \
     -cp build-demo/java/kelvadsultra.jar:build-demo/java/kelvadsultra-demo.jar \
     com.nuvaro.security.gost.demo.Demo "$@"
