#!/usr/bin/env bash
# Builds the jar and the Java fuzz driver over the provider's DER readers
# (java/fuzz: public and private keys through the KeyFactory, GOST 28147-89
# parameters, certificates through the JDK's CertificateFactory with the
# provider installed) and runs it for the given time. The driver prints its
# seed; the same seed repeats the same inputs. Exits 1 on any finding (an
# undocumented exception, an accepted input that does not read back, an
# input taking over a second, a JNI warning), printing the input in hex.
#
#   bash scripts/fuzz_java.sh [seconds (15)] [seed]
#
# FUZZ_JAVA_BUILD names the build directory (default build-fuzz-java),
# FUZZ_BUILD_JOBS the parallel compile jobs (default: cores).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
sultra_require_packages "${SULTRA_BUILD_PACKAGES[@]}" libbcprov-java libbcpkix-java

seconds=${1:-15}
seed=${2:-}
build=${FUZZ_JAVA_BUILD:-build-fuzz-java}
share=/usr/share/java
bc=$share/bcprov.jar:$share/bcpkix.jar:$share/bcutil.jar

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSULTRA_WERROR=ON -DSULTRA_TESTS=OFF -DSULTRA_BENCH=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target kelvadsultra_jar >/dev/null

classes=$build/java/fuzz-classes
rm -rf "$classes"
mkdir -p "$classes"
javac -Xlint:all,-path -Werror --release 17 -d "$classes" -cp "$build/java/kelvadsultra.jar:$bc" \
    $(find java/fuzz -name '*.java')

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
java -Xmx1g -Xcheck:jni -Dkelvadsultra.library="$PWD/$build/libkelvadsultra.so" \
    -cp "$classes:$build/java/kelvadsultra.jar:$bc" com.nuvaro.security.gost.fuzz.DerFuzz "$seconds" $seed \
    2>&1 | tee "$log" || status=$?
if grep -q -e "WARNING in native method" -e "FATAL ERROR in native method" "$log"; then
    echo "fuzz_java: JNI warnings" >&2
    status=1
fi
exit "$status"
