#!/usr/bin/env bash
# quorvath-cli's streams, folder trees and change of pass phrase beside the
# same work on named files, each pair measured side by side in one run:
#
#  (a) encrypt - -o - of 2 GiB from /dev/zero beside encrypt of a page-cached
#      2 GiB file to a new name (target: the stream at 0.9x the file's speed
#      or better), and the peak memory (RSS) of both sides of
#      encrypt - | decrypt - (target: under 32 MiB each);
#  (b) encrypt -r of a tree of 2,000 small files (0-4 KiB) in 50 folders
#      beside encrypt of the same files named one by one (target: within
#      10 %);
#  (c) rekey of a page-cached 256 MiB file beside encrypt --in-place of it
#      (target: 0.45x its speed or better, the work being two cipher passes),
#      and the peak memory of rekey (target: under 32 MiB).
#
#   bench/cli_features_bench.sh [FOLDER]
#
# The files go to FOLDER (default /dev/shm, else /tmp). It installs time
# (scripts/install-deps.sh) and builds quorvath-cli in build-bench, unless
# QUORVATH_CLI names a built one. QUORVATH_BENCH_RUNS sets the runs of each
# case (default 3).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${QUORVATH_BENCH_RUNS:-3}
STREAM_MIB=2048

. "$ROOT/bench/cli_setup.sh" cli_features_bench time -- "$@"

# Sets WALL (seconds) for the command, run after a sync.
measure() {
    sync
    local Start End
    Start=$(date +%s%N)
    "$@"
    End=$(date +%s%N)
    WALL=$(awk -v s="$Start" -v e="$End" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
}

# (a) A stream beside a file.
stream() {
    head -c $((STREAM_MIB << 20)) /dev/zero |
        "$CLI" encrypt -q --passphrase-file "$DIR/pass" - -o - >/dev/null
}
file() {
    rm -f "$DIR/big_enc"
    "$CLI" encrypt -q --passphrase-file "$DIR/pass" "$DIR/big" -o "$DIR/big_enc"
}
head -c $((STREAM_MIB << 20)) /dev/zero >"$DIR/big"
cat "$DIR/big" >/dev/null
printf '%d MiB in %s, %d runs each, alternating\n' "$STREAM_MIB" "$PLACE" "$RUNS"
STREAM=() FILE=()
for ((i = 1; i <= RUNS; i++)); do
    measure stream
    STREAM+=("$WALL")
    printf '  %-44s %7.3f s\n' "encrypt - -o - (from /dev/zero)" "$WALL"
    measure file
    FILE+=("$WALL")
    printf '  %-44s %7.3f s\n' "encrypt FILE -o NEW (page-cached)" "$WALL"
done
rm -f "$DIR/big" "$DIR/big_enc"
awk -v s="$(best "${STREAM[@]}")" -v f="$(best "${FILE[@]}")" -v m="$STREAM_MIB" 'BEGIN {
    printf "best: stream %.3f s (%.0f MB/s), file %.3f s (%.0f MB/s)\n",
           s, m * 1.048576 / s, f, m * 1.048576 / f
    printf "ratio stream/file speed: %.2fx (target 0.9x or more)\n", f / s }'
head -c $((STREAM_MIB << 20)) /dev/zero |
    /usr/bin/time -f '%M' -o "$DIR/rss.encrypt" \
        "$CLI" encrypt -q --passphrase-file "$DIR/pass" - |
    /usr/bin/time -f '%M' -o "$DIR/rss.decrypt" \
        "$CLI" decrypt -q --passphrase-file "$DIR/pass" - | cmp -s - <(head -c $((STREAM_MIB << 20)) /dev/zero) ||
    { echo "cli_features_bench: encrypt | decrypt did not give the input back" >&2; exit 1; }
printf 'peak RSS of encrypt - | decrypt -: %.1f MiB and %.1f MiB (target under 32 MiB)\n\n' \
    "$(awk '{ print $1 / 1024 }' "$DIR/rss.encrypt")" "$(awk '{ print $1 / 1024 }' "$DIR/rss.decrypt")"

# (b) A tree beside its files named.
mkdir "$DIR/tree"
perl -e '
    my ($dir) = @ARGV;
    srand(20261216);
    open(my $random, "<", "/dev/urandom") or die "/dev/urandom: $!";
    for my $f (0 .. 49) {
        mkdir(sprintf("%s/d%02d", $dir, $f)) or die "$!";
        for my $i (0 .. 39) {
            my $size = int(rand(4097));
            my $bytes = "";
            read($random, $bytes, $size) == $size or die "short read" if $size;
            open(my $file, ">", sprintf("%s/d%02d/f%02d", $dir, $f, $i)) or die "$!";
            print $file $bytes;
            close($file);
        }
    }' "$DIR/tree"
fresh() {
    rm -rf "$DIR/run"
    cp -a "$DIR/tree" "$DIR/run"
    cat "$DIR"/run/*/* >/dev/null
}
printf '2,000 files of 0-4 KiB in 50 folders in %s, %d runs each, alternating\n' "$PLACE" "$RUNS"
TREE=() NAMED=()
for ((i = 1; i <= RUNS; i++)); do
    fresh
    measure "$CLI" encrypt -q --passphrase-file "$DIR/pass" -r "$DIR/run"
    TREE+=("$WALL")
    printf '  %-44s %7.3f s\n' "encrypt -r FOLDER" "$WALL"
    fresh
    measure "$CLI" encrypt -q --passphrase-file "$DIR/pass" "$DIR"/run/*/*
    NAMED+=("$WALL")
    printf '  %-44s %7.3f s\n' "encrypt FOLDER/*/* (the same files named)" "$WALL"
done
awk -v t="$(best "${TREE[@]}")" -v n="$(best "${NAMED[@]}")" 'BEGIN {
    printf "best: -r %.3f s, named %.3f s\n", t, n
    printf "ratio -r/named time: %.2fx (target 1.10x or less)\n", t / n }'
echo

# (c) A change of pass phrase beside encryption in place.
printf 'another pass phrase\n' >"$DIR/newpass"
head -c $((256 << 20)) /dev/zero >"$DIR/file"
"$CLI" encrypt -q --in-place --passphrase-file "$DIR/pass" "$DIR/file"
printf '256 MiB in %s, page-cached, %d runs each, alternating\n' "$PLACE" "$RUNS"
REKEY=() IN_PLACE=()
for ((i = 1; i <= RUNS; i++)); do
    measure "$CLI" rekey -q --passphrase-file "$DIR/pass" --new-passphrase-file "$DIR/newpass" \
        "$DIR/file"
    REKEY+=("$WALL")
    printf '  %-44s %7.3f s\n' "rekey" "$WALL"
    mv "$DIR/pass" "$DIR/swap" && mv "$DIR/newpass" "$DIR/pass" && mv "$DIR/swap" "$DIR/newpass"
    measure "$CLI" encrypt -q --in-place --passphrase-file "$DIR/pass" "$DIR/file"
    IN_PLACE+=("$WALL")
    printf '  %-44s %7.3f s\n' "encrypt --in-place" "$WALL"
    "$CLI" decrypt -q --no-check --in-place --passphrase-file "$DIR/pass" "$DIR/file"
done
/usr/bin/time -f '%M' -o "$DIR/rss.rekey" \
    "$CLI" rekey -q --passphrase-file "$DIR/pass" --new-passphrase-file "$DIR/newpass" "$DIR/file"
awk -v r="$(best "${REKEY[@]}")" -v e="$(best "${IN_PLACE[@]}")" 'BEGIN {
    printf "best: rekey %.3f s (%.0f MB/s), encrypt --in-place %.3f s (%.0f MB/s)\n",
           r, 268.435456 / r, e, 268.435456 / e
    printf "ratio rekey/encrypt --in-place speed: %.2fx (target 0.45x or more)\n", e / r }'
printf 'peak RSS of rekey: %.1f MiB (target under 32 MiB)\n' "$(awk '{ print $1 / 1024 }' "$DIR/rss.rekey")"
