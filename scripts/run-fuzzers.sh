#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/NAME.cpp) with clang in build-fuzz/
# and runs each for a fixed time over its seeds (tests/fuzz/corpus/NAME);
# fails on any crash, leak, sanitizer report, hang or broken property.
#
#   scripts/run-fuzzers.sh                         # every target, 55 s each
#   QUORVATH_FUZZ_SECONDS=600 scripts/run-fuzzers.sh journal_record
#
# The targets run as many at a time as there are processors: on two, the
# four take about two minutes. New inputs go to build-fuzz/fuzz/NAME/corpus,
# never into the repository; a failing input is left in build-fuzz/fuzz/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

SECONDS_EACH=${QUORVATH_FUZZ_SECONDS:-55}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
JOBS=$(nproc)
if [ $# -gt 0 ]; then
    TARGETS=("$@")
else
    TARGETS=()
    for Source in tests/fuzz/*.cpp; do
        TARGETS+=("$(basename "$Source" .cpp)")
    done
fi

# -O1, as fuzzers are usually built: quicker to build than the -O3 of
# RelWithDebInfo, and the sanitizers dominate the run time anyway. Line
# tables (-g1) are all a report needs.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DQUORVATH_BUILD_FUZZ=ON -DQUORVATH_BUILD_UI=OFF -DQUORVATH_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$JOBS" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Writes the fuzzer's exit code to rc beside its log: the runs go on in the
# background, and a job's status is not reliably kept once wait -n took it.
Fuzz() {
    local Name=$1
    local Dir=build-fuzz/fuzz/$Name
    rm -rf "$Dir"
    mkdir -p "$Dir/corpus"
    local Code=0
    # The scratch folder first: libFuzzer writes new inputs into the first
    # folder only and merely reads the seeds.
    build-fuzz/bin/fuzz_"$Name" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$Dir/" \
        "$Dir/corpus" "tests/fuzz/corpus/$Name" >"$Dir/log" 2>&1 || Code=$?
    echo "$Code" >"$Dir/rc"
}

for Name in "${TARGETS[@]}"; do
    [ -x "build-fuzz/bin/fuzz_$Name" ] || { echo "no fuzz target \"$Name\"" >&2; exit 2; }
done
echo "Fuzzing ${TARGETS[*]}: ${SECONDS_EACH} s each, $JOBS at a time"
for Name in "${TARGETS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
        wait -n || true
    done
    Fuzz "$Name" &
done
wait

Failed=0
for Name in "${TARGETS[@]}"; do
    Dir=build-fuzz/fuzz/$Name
    Code=$(cat "$Dir/rc")
    if [ "$Code" = 0 ]; then
        echo "$Name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$Dir/log"), no failure"
        continue
    fi
    Failed=1
    echo "$Name: FAILED (exit $Code); the log is $Dir/log, the input in $Dir/"
    # The report from a few lines before the sanitizer's or libFuzzer's first
    # word on; the harness says what property broke just before it.
    First=$(grep -n -m1 -E 'ERROR|runtime error|WARNING: libFuzzer|Assertion' "$Dir/log" | cut -d: -f1)
    if [ -n "$First" ]; then
        tail -n +"$((First > 5 ? First - 5 : 1))" "$Dir/log"
    else
        tail -n 60 "$Dir/log"
    fi
done
exit "$Failed"
