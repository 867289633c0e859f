#!/usr/bin/env bash
# quorvath-cli encrypt beside openssl enc -bf-cbc on the same page-cached
# file, in one run. Prints the wall and CPU time of each run, the ratio of
# the best wall times (openssl / ours: above 1 means we are faster; target
# 1.2) and the peak resident memory of our runs at two file sizes (target:
# under 32 MiB and the same at both sizes).
#
# The files go to /dev/shm when it exists, so that both programs read and
# write memory only: our encrypt forces its new file to the disk before it
# renames it into place, which openssl does not do, and on a disk that alone
# would weigh more than the coding. Set TMPDIR to measure on a disk.
#
#   build-bench/bin/cli_bench [path/to/quorvath-cli]
#
# QUORVATH_BENCH_MIB sets the large size (default 512), QUORVATH_BENCH_RUNS
# the runs of each program (default 5), TMPDIR where the files go.
set -euo pipefail

CLI=${1:-$(dirname "$0")/quorvath-cli}
MIB=${QUORVATH_BENCH_MIB:-512}
RUNS=${QUORVATH_BENCH_RUNS:-5}
SMALL_MIB=$((MIB / 8))

[ -x "$CLI" ] || { echo "cli_bench: $CLI is not built" >&2; exit 2; }
command -v openssl >/dev/null || { echo "cli_bench: openssl is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "cli_bench: /usr/bin/time is missing (Debian package time)" >&2; exit 2; }

PLACE=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && PLACE=/dev/shm
DIR=$(mktemp -d "$PLACE/quorvath-cli-bench.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
printf 'benchmark pass phrase\n' >"$DIR/pass"

make_file() { # name MiB: random bytes, then read once more so they sit in the page cache
    head -c $(($2 << 20)) /dev/urandom >"$DIR/$1"
    cat "$DIR/$1" >/dev/null
}

# Runs a command after a sync (so no earlier write-back lands in its time);
# sets WALL and CPU (seconds) and RSS (KiB).
measure() {
    sync
    /usr/bin/time -f '%e %M %U %S' -o "$DIR/time" "$@"
    read -r WALL RSS USER SYS <"$DIR/time"
    CPU=$(awk -v u="$USER" -v s="$SYS" 'BEGIN { printf "%.2f", u + s }')
}

ours() { # file
    rm -f "$DIR/ours.enc"
    measure "$CLI" encrypt -q --force --passphrase-file "$DIR/pass" -o "$DIR/ours.enc" "$DIR/$1"
}
peer() { # file
    rm -f "$DIR/peer.enc"
    measure openssl enc -bf-cbc -provider legacy -provider default \
        -K 00112233445566778899aabbccddeeff -iv 0011223344556677 \
        -in "$DIR/$1" -out "$DIR/peer.enc"
}

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

make_file large "$MIB"
echo "encrypt of a page-cached $MIB MiB file in $PLACE, $RUNS runs each, alternating"
OURS=() PEER=() OURS_RSS=0
for ((i = 1; i <= RUNS; i++)); do
    ours large
    OURS+=("$WALL")
    ((RSS > OURS_RSS)) && OURS_RSS=$RSS
    printf '  quorvath-cli encrypt   %7.2f s wall  %6.2f s CPU  %6d KiB\n' "$WALL" "$CPU" "$RSS"
    peer large
    PEER+=("$WALL")
    printf '  openssl enc -bf-cbc    %7.2f s wall  %6.2f s CPU  %6d KiB\n' "$WALL" "$CPU" "$RSS"
done
BEST_OURS=$(best "${OURS[@]}")
BEST_PEER=$(best "${PEER[@]}")
awk -v o="$BEST_OURS" -v p="$BEST_PEER" -v mib="$MIB" 'BEGIN {
    printf "best: ours %.2f s (%.0f MB/s), openssl %.2f s (%.0f MB/s)\n",
           o, mib * 1.048576 / o, p, mib * 1.048576 / p
    printf "ratio openssl/ours: %.2fx (target 1.2x)\n", p / o }'

make_file small "$SMALL_MIB"
ours small
printf 'peak resident memory of quorvath-cli: %d KiB at %d MiB, %d KiB at %d MiB (target under 32768 KiB, flat)\n' \
    "$OURS_RSS" "$MIB" "$RSS" "$SMALL_MIB"
