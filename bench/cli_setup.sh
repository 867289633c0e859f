# What the command-line benchmarks share, sourced by them after setting ROOT:
#
#   . "$ROOT/bench/cli_setup.sh" NAME [PACKAGE...] -- [FOLDER]
#
# installs the Debian packages named (scripts/install-deps.sh), builds
# quorvath-cli in build-bench unless QUORVATH_CLI names a built one (CLI),
# makes a private folder DIR in FOLDER (default TMPDIR, else /dev/shm when it
# exists, else /tmp; PLACE), removed on exit, with the journals' state folder
# and the pass phrase file "$DIR/pass" in it, and defines best (the smallest
# of its arguments). NAME goes into messages and the folder's name.
BENCH_NAME=$1
shift
PACKAGES=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    PACKAGES+=("$1")
    shift
done
[ $# -gt 0 ] && shift # the --

[ ${#PACKAGES[@]} -eq 0 ] || "$ROOT/scripts/install-deps.sh" "${PACKAGES[@]}"
if [ -n "${QUORVATH_CLI:-}" ]; then
    CLI=$QUORVATH_CLI
else
    cmake -S "$ROOT" -B "$ROOT/build-bench" -G Ninja -DQUORVATH_BUILD_BENCH=ON \
        -DQUORVATH_BUILD_TESTS=OFF -DQUORVATH_BUILD_UI=OFF >/dev/null
    cmake --build "$ROOT/build-bench" --target quorvath-cli
    CLI=$ROOT/build-bench/bin/quorvath-cli
fi
[ -x "$CLI" ] || { echo "$BENCH_NAME: $CLI is not built" >&2; exit 2; }

PLACE=${1:-${TMPDIR:-}}
if [ -z "$PLACE" ]; then
    PLACE=/tmp
    [ -d /dev/shm ] && PLACE=/dev/shm
fi
DIR=$(mktemp -d "$PLACE/quorvath-$BENCH_NAME.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
export XDG_STATE_HOME=$DIR/state
printf 'benchmark pass phrase\n' >"$DIR/pass"

best() { printf '%s\n' "$@" | sort -g | head -n 1; }
