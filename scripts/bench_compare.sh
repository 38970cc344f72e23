#!/usr/bin/env bash
# Compares two builds of the provider with the Java harness: runs it against
# the old build and the new build alternately (old, new, old, new ...) for
# ROUNDS rounds with the same filter, then prints per row the median over the
# rounds of each build and the ratio new/old, and the range rows (4 KiB
# updates inside 16 MiB) against the rows with arrays sized to the call.
#
# Usage: scripts/bench_compare.sh OLD_BUILD NEW_BUILD [FILTER]
#   OLD_BUILD, NEW_BUILD: build directories holding libkelvadsultra.so and
#   java/kelvadsultra.jar (cmake --target kelvadsultra_jar kelvadsultra_jni_bench).
#   FILTER: a regular expression over the operation names, as for bench.sh;
#   default provider_ (the provider rows and the range rows).
# Environment: ROUNDS (3), SAMPLES (5), SAMPLE_MS (100), WARMUP_MS (300);
#   HARNESS, the harness jar run on both sides (default NEW_BUILD's
#   java/kelvadsultra-bench.jar, so both builds run the very same row code;
#   it must only use what both provider jars have). OLD_HARNESS, if set, is
#   run on the old side instead (rows only one harness has compare against
#   nothing).
# Not part of the tests; machines are shared, so read medians and ratios only.
set -euo pipefail
if [ $# -lt 2 ]; then
    sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
filter="${3:-provider_}"
rounds="${ROUNDS:-3}"
harness="${HARNESS:-$new/java/kelvadsultra-bench.jar}"
old_harness="${OLD_HARNESS:-$harness}"
here=$(cd "$(dirname "$0")" && pwd)
for f in "$old/libkelvadsultra.so" "$old/java/kelvadsultra.jar" "$new/libkelvadsultra.so" \
         "$new/java/kelvadsultra.jar" "$harness" "$old_harness" /usr/share/java/bcprov.jar; do
    [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/bench_compare.XXXXXX")
trap 'rm -rf "$out"' EXIT

# The source tree and commit a build directory was configured from.
describe() {
    local src
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
    if [ -n "$src" ] && git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        local dirty=""
        git -C "$src" diff --quiet HEAD -- java jni src include 2>/dev/null || dirty=" + uncommitted changes"
        echo "$src at $(git -C "$src" log -1 --format='%h %s' | cut -c1-70)$dirty"
    else
        echo "${src:-unknown source}"
    fi
}

run() {  # run SIDE ROUND BUILD HARNESS
    java -Dkelvadsultra.library="$3/libkelvadsultra.so" \
         -Dbench.samples="${SAMPLES:-5}" -Dbench.sampleMillis="${SAMPLE_MS:-100}" \
         -Dbench.warmupMillis="${WARMUP_MS:-300}" \
         -cp "$4:$3/java/kelvadsultra.jar:/usr/share/java/bcprov.jar" \
         com.nuvaro.security.gost.bench.JniBench --tsv "$filter" >"$out/$1.$2.tsv"
}

started=$(date -u '+%Y-%m-%d %H:%M UTC')
for r in $(seq 1 "$rounds"); do
    echo "round $r/$rounds: old..." >&2
    run old "$r" "$old" "$old_harness"
    echo "round $r/$rounds: new..." >&2
    run new "$r" "$new" "$harness"
done

echo "$started to $(date -u '+%H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
     "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "old: $old ($(describe "$old"))"
echo "new: $new ($(describe "$new"))"
echo "harness: $harness$([ "$old_harness" != "$harness" ] && echo " (old side: $old_harness)")"
echo "command: ROUNDS=$rounds SAMPLES=${SAMPLES:-5} SAMPLE_MS=${SAMPLE_MS:-100} WARMUP_MS=${WARMUP_MS:-300}" \
     "scripts/bench_compare.sh $1 $2 $filter"
echo
python3 "$here/bench_table.py" --compare "$out"/old.*.tsv -- "$out"/new.*.tsv
