#!/usr/bin/env bash
# Checks the formatting and the layers, builds everything and runs every
# test: once in the optimized build (all tests, the slow ones included, then
# clang-tidy over src/), once under AddressSanitizer and
# UndefinedBehaviorSanitizer (all but the tests labelled slow), once under
# ThreadSanitizer (the tests labelled threads: the code they drive starts
# threads); then runs each fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers-test.sh
scripts/check-layers.sh

JOBS=$(nproc)
# The compiler cache serves every clone of the tree: paths are taken
# relative to it, and the build folder is left out of what is hashed.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen
# Private runtime and state folders: the tests' sockets and in-place coding
# journals never mix with the user's.
export XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_STATE_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"' EXIT

# Debug information as line tables only (-g1): a failure's stack still names
# files and lines, and the builds take a third less time (full -g spends
# most of a sanitized build on the variables of the unrolled hash rounds).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O3 -g1 -DNDEBUG"
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"
scripts/check-tidy.sh build

# The sanitized builds with clang (Debian's clang-14, as the fuzzers): it
# builds them in little more than half GCC's time, its ThreadSanitizer runs
# the suites in two thirds, and its UndefinedBehaviorSanitizer checks more
# (pointer arithmetic that wraps). The optimized build stays GCC's, so both
# compilers see every file with -Wall -Wextra -Werror.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUORVATH_SANITIZE=ON
cmake --build build-sanitize -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$JOBS" -LE slow

cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUORVATH_THREAD_SANITIZE=ON
cmake --build build-tsan -j "$JOBS" --target managers_tests files_tests cli_tests app_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L threads -LE slow

QUORVATH_FUZZ_SECONDS=${QUORVATH_FUZZ_SECONDS:-30} scripts/run-fuzzers.sh
