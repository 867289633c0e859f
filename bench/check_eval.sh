#!/usr/bin/env bash
# The content check's error rates and cost, measured on this machine: random
# bytes, then every regular file under /usr/share and /usr/lib (or the
# FOLDERs given), each coded in memory under a random pass phrase and judged
# three ways (the right pass phrase, a wrong one, given plain to decrypt), and
# the check's time beside decoding 256 MiB and coding one small file in place.
# See bench/check_eval.cpp for what each section prints.
#
#   bench/check_eval.sh [FOLDER...]
#
# Each file is judged by its first 4 MiB, as the check sees it.
# QUORVATH_CHECK_EVAL_FILES caps the number of files (an even sample of the
# sorted list), QUORVATH_CHECK_EVAL_WINDOW the bytes read of each, and
# QUORVATH_CHECK_EVAL_JOBS the threads (default 2). All of /usr/share and
# /usr/lib (about 130,000 files) takes some ten minutes on two cores.
#
# It builds check_eval in build-bench unless QUORVATH_CHECK_EVAL names a built
# one.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
if [ -n "${QUORVATH_CHECK_EVAL:-}" ]; then
    EVAL=$QUORVATH_CHECK_EVAL
else
    cmake -S "$ROOT" -B "$ROOT/build-bench" -G Ninja -DQUORVATH_BUILD_BENCH=ON \
        -DQUORVATH_BUILD_TESTS=OFF -DQUORVATH_BUILD_UI=OFF >/dev/null
    cmake --build "$ROOT/build-bench" --target check_eval
    EVAL=$ROOT/build-bench/bin/check_eval
fi
[ -x "$EVAL" ] || { echo "check_eval: $EVAL is not built" >&2; exit 2; }
exec "$EVAL" "$@"
