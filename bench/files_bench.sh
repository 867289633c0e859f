#!/usr/bin/env bash
# quorvath-cli on many files beside the tools a user would reach for, each
# case in one run on identical copies of the same files:
#
#  (a) 2,000 files of 0-4 KiB (sizes drawn with a fixed seed): encrypt
#      --in-place and encrypt to new names, each beside ccrypt -e;
#  (b) 8 files of 64 MiB: encrypt -j 1 beside openssl enc -bf-cbc run on the
#      files one after another, encrypt -j 2 beside xargs -P2 openssl enc
#      (a new file for each).
#
# Prints the wall and CPU time and the peak memory (RSS) of every run, the
# best wall times and their ratios, above 1 where ours is faster:
# ccrypt/ours in place (target 2.0) and to new names (target 1.5); openssl
# one after another / ours -j 1 (target 2.0); xargs -P2 openssl / ours -j 2
# (target 2.0). The pass phrase comes from a file for every program. Beside
# the small files it prints the least a run of ours can take there: the
# system calls that coding them safely makes, alone, on as many threads
# (bench/file_calls_floor.cpp); what the syncs that make ours durable cost
# there (ours beside ours with them skipped, bench/syncs_skipped.cpp); and
# ccrypt's time over the calls, and over the calls and the syncs.
#
# The files go to /dev/shm when it exists, so that every program reads and
# writes memory only: ours forces each file to the disk before it counts as
# done, which ccrypt and openssl do not do, and on a disk that alone would
# weigh more than the coding. Give a FOLDER (or set TMPDIR) to measure on a
# disk. The journal of in-place coding goes beside the files.
#
#   bench/files_bench.sh [FOLDER]
#
# It installs ccrypt, openssl and time (scripts/install-deps.sh) and builds
# quorvath-cli in build-bench, unless QUORVATH_CLI names a built one.
# QUORVATH_BENCH_RUNS sets the runs of each program (default 5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${QUORVATH_BENCH_RUNS:-5}
SMALL_FILES=2000
SMALL_MAX=4096
LARGE_FILES=8
LARGE_MIB=64

. "$ROOT/bench/cli_setup.sh" files_bench ccrypt openssl time -- "$@"
cmake -S "$ROOT" -B "$ROOT/build-bench" -G Ninja -DQUORVATH_BUILD_BENCH=ON \
    -DQUORVATH_BUILD_TESTS=OFF -DQUORVATH_BUILD_UI=OFF >/dev/null
cmake --build "$ROOT/build-bench" --target file_calls_floor syncs_skipped >/dev/null
FLOOR=$ROOT/build-bench/bin/file_calls_floor
SYNCS_SKIPPED=$ROOT/build-bench/bin/syncs_skipped.so

# Runs a command after a sync (so no earlier write-back lands in its time);
# sets WALL and CPU (seconds) and RSS (the peak resident memory, MiB).
measure() {
    sync
    local Start End User Sys Peak
    Start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$DIR/time" "$@"
    End=$(date +%s%N)
    read -r User Sys Peak <"$DIR/time"
    RSS=$(awk -v k="$Peak" 'BEGIN { printf "%.1f", k / 1024 }')
    WALL=$(awk -v s="$Start" -v e="$End" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
    CPU=$(awk -v u="$User" -v s="$Sys" 'BEGIN { printf "%.2f", u + s }')
}

show() { # label
    printf '  %-40s %7.3f s wall  %6.2f s CPU  %7.1f MiB RSS\n' "$1" "$WALL" "$CPU" "$RSS"
}

# A fresh copy of folder $1 as $DIR/run, outside the time measured.
fresh() {
    rm -rf "$DIR/run"
    cp -a "$DIR/$1" "$DIR/run"
    cat "$DIR"/run/* >/dev/null
}

# (a) Many small files.
mkdir "$DIR/small"
perl -e '
    my ($dir, $count, $max) = @ARGV;
    srand(20261215);
    open(my $random, "<", "/dev/urandom") or die "/dev/urandom: $!";
    for my $i (0 .. $count - 1) {
        my $size = int(rand($max + 1));
        my $bytes = "";
        read($random, $bytes, $size) == $size or die "short read" if $size;
        open(my $file, ">", sprintf("%s/f%04d", $dir, $i)) or die "$!";
        print $file $bytes;
        close($file);
    }' "$DIR/small" "$SMALL_FILES" "$SMALL_MAX"
SMALL_BYTES=$(du -sb --apparent-size "$DIR/small" | cut -f1)

printf '%d files of 0-%d bytes (%.1f MB) in %s, %d runs each, alternating\n' \
    "$SMALL_FILES" "$SMALL_MAX" "$(awk -v b="$SMALL_BYTES" 'BEGIN { print b / 1e6 }')" \
    "$PLACE" "$RUNS"
IN_PLACE=() NEW_NAMES=() CCRYPT=() FLOOR_IN=() FLOOR_NEW=() SKIP_IN=() SKIP_NEW=()
for ((i = 1; i <= RUNS; i++)); do
    fresh small
    sync
    FLOOR_IN+=("$("$FLOOR" "$DIR/run" in-place "$(nproc)" "$DIR"/run/*)")
    fresh small
    sync
    FLOOR_NEW+=("$("$FLOOR" "$DIR/run" new-names "$(nproc)" "$DIR"/run/*)")
    fresh small
    measure "$CLI" encrypt -q --in-place --passphrase-file "$DIR/pass" "$DIR"/run/*
    IN_PLACE+=("$WALL")
    show "quorvath-cli encrypt --in-place"
    fresh small
    measure "$CLI" encrypt -q --passphrase-file "$DIR/pass" "$DIR"/run/*
    NEW_NAMES+=("$WALL")
    show "quorvath-cli encrypt (new names)"
    fresh small
    LD_PRELOAD=$SYNCS_SKIPPED measure "$CLI" encrypt -q --in-place --passphrase-file "$DIR/pass" \
        "$DIR"/run/*
    SKIP_IN+=("$WALL")
    show "quorvath-cli --in-place, syncs skipped"
    fresh small
    LD_PRELOAD=$SYNCS_SKIPPED measure "$CLI" encrypt -q --passphrase-file "$DIR/pass" "$DIR"/run/*
    SKIP_NEW+=("$WALL")
    show "quorvath-cli (new names), syncs skipped"
    fresh small
    measure ccrypt -e -f -q -k "$DIR/pass" "$DIR"/run/*
    CCRYPT+=("$WALL")
    show "ccrypt -e"
done
rm -rf "$DIR/run" "$DIR/small"
awk -v i="$(best "${IN_PLACE[@]}")" -v n="$(best "${NEW_NAMES[@]}")" \
    -v c="$(best "${CCRYPT[@]}")" -v fi="$(best "${FLOOR_IN[@]}")" \
    -v fn="$(best "${FLOOR_NEW[@]}")" -v si="$(best "${SKIP_IN[@]}")" \
    -v sn="$(best "${SKIP_NEW[@]}")" 'BEGIN {
    printf "best: ours in place %.3f s, ours to new names %.3f s, ccrypt %.3f s\n", i, n, c
    printf "ratio ccrypt/ours: in place %.2fx (target 2.0x), new names %.2fx (target 1.5x); above 1: ours is faster\n",
           c / i, c / n
    printf "the system calls alone: in place %.3f s, new names %.3f s; ccrypt/calls: %.2fx, %.2fx (the most ours could reach)\n",
           fi, fn, c / fi, c / fn
    yi = i > si ? i - si : 0; yn = n > sn ? n - sn : 0
    printf "the syncs (ours less ours with them skipped): in place %.3f s, new names %.3f s\n", yi, yn
    printf "calls and syncs: in place %.3f s, new names %.3f s; ccrypt/(calls and syncs): %.2fx, %.2fx (the most a durable run of ours could reach)\n",
           fi + yi, fn + yn, c / (fi + yi), c / (fn + yn) }'
echo

# (b) A few large files, one and two at a time.
mkdir "$DIR/large"
for ((i = 1; i <= LARGE_FILES; i++)); do
    head -c $((LARGE_MIB << 20)) /dev/urandom >"$DIR/large/big$i"
done
cat "$DIR"/large/* >/dev/null
LARGE=("$DIR"/large/big*)
printf '%s\n' "${LARGE[@]}" >"$DIR/large.list"

ours_large() { # jobs
    rm -f "$DIR"/large/*_enc
    measure "$CLI" encrypt -q -j "$1" --passphrase-file "$DIR/pass" "${LARGE[@]}"
}

# openssl one file after another (beside -j 1), or two at a time (beside -j 2).
peer_large() { # parallel
    rm -f "$DIR"/large/*.bf
    measure xargs -a "$DIR/large.list" -P"$1" -I{} openssl enc -bf-cbc -provider legacy \
        -provider default -pbkdf2 -pass "file:$DIR/pass" -in {} -out {}.bf
}

printf '%d files of %d MiB, page-cached in %s, %d runs each, alternating\n' \
    "$LARGE_FILES" "$LARGE_MIB" "$PLACE" "$RUNS"
ONE=() TWO=() PEER1=() PEER2=() ONE_RSS=0 TWO_RSS=0
for ((i = 1; i <= RUNS; i++)); do
    ours_large 1
    ONE+=("$WALL")
    ONE_RSS=$(awk -v a="$ONE_RSS" -v b="$RSS" 'BEGIN { print (b > a ? b : a) }')
    show "quorvath-cli encrypt -j 1"
    peer_large 1
    PEER1+=("$WALL")
    show "openssl enc -bf-cbc, one after another"
    ours_large 2
    TWO+=("$WALL")
    TWO_RSS=$(awk -v a="$TWO_RSS" -v b="$RSS" 'BEGIN { print (b > a ? b : a) }')
    show "quorvath-cli encrypt -j 2"
    peer_large 2
    PEER2+=("$WALL")
    show "xargs -P2 openssl enc -bf-cbc"
done
awk -v o="$(best "${ONE[@]}")" -v t="$(best "${TWO[@]}")" -v p1="$(best "${PEER1[@]}")" \
    -v p2="$(best "${PEER2[@]}")" -v r1="$ONE_RSS" -v r2="$TWO_RSS" \
    -v mb="$(awk -v n="$LARGE_FILES" -v m="$LARGE_MIB" 'BEGIN { print n * m * 1.048576 }')" 'BEGIN {
    printf "best: -j 1 %.3f s (%.0f MB/s), -j 2 %.3f s (%.0f MB/s), openssl one after another %.3f s, openssl -P2 %.3f s\n",
           o, mb / o, t, mb / t, p1, p2
    printf "ratio openssl one after another / ours -j 1: %.2fx (target 2.0x)\n", p1 / o
    printf "ratio xargs -P2 openssl / ours -j 2: %.2fx (target 2.0x)\n", p2 / t
    printf "peak RSS: -j 1 %.1f MiB, -j 2 %.1f MiB\n", r1, r2 }'
