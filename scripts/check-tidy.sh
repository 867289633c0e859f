#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy-14, pinned as the formatter is: other
# versions find other things) over every source file under src/, with the
# checks of .clang-tidy; fails on any finding. Needs the compile commands of
# a configured build folder, build/ unless one is given:
#
#   scripts/check-tidy.sh [BUILD_FOLDER]
#
# One file: clang-tidy-14 -p build src/crypto/files/file_group.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
Build=${1:-build}
[ -f "$Build/compile_commands.json" ] || {
    echo "no $Build/compile_commands.json: configure $Build first" >&2
    exit 2
}
# Qt's generated sources (moc, uic) lie in the build folder and are not ours.
run-clang-tidy-14 -p "$Build" -j "$(nproc)" -quiet "$PWD/src/" >"$Build/tidy.log" 2>&1 || {
    sed 's/\x1b\[[0-9;]*m//g' "$Build/tidy.log" | grep -E -A3 '(warning|error): ' | head -200
    echo "clang-tidy found the above; the whole log is $Build/tidy.log" >&2
    exit 1
}
echo "clang-tidy: no findings in src/"
