#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/ or bench/ is not formatted as
# .clang-format says. The formatter is pinned to one version (Debian's
# clang-format-14) because other versions lay out the same code differently.
# To format the tree: scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=clang-format-14
if [ "${1:-}" = "--fix" ]; then
    git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
        xargs -0 -r "$FORMAT" -i
    exit 0
fi
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
    xargs -0 -r "$FORMAT" --dry-run -Werror
