#!/usr/bin/env bash
# Tests scripts/check-layers.sh: the checkout passes as it stands, and in a
# scratch copy of it each rule reports a wrong include and lets the right ones
# through. The copy's CONTRIBUTING.md gets a fixed table (with a crypto/files/
# layer and notes that name single headers), so the cases hold whatever the
# real table says next; the rest of the section is the real one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check-layers.sh
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rc=0
out=$("$check") || rc=$?
[ "$rc" = 0 ] && [ -z "$out" ] || fail "the checkout (exit $rc): $out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$here/../src" "$here/../tests" "$here/../bench" "$scratch/"

table='| folder | may include |
|---|---|
| `app/` | `select/`, `passfile/`, `widgets/`, `content_check/`, `crypto/` |
| `select/`, `passfile/` | `widgets/`, `content_check/`, `crypto/` (not each other) |
| `widgets/` | `crypto/` |
| `cli/` | `content_check/`, `crypto/` |
| `content_check/` | `crypto/protection/` (its exceptions, `crypto/protection/exceptions.h`) |
| `crypto/managers/` | `crypto/files/`, `crypto/cipher/`, `crypto/hash/`, `crypto/protection/` |
| `crypto/cipher/` | `crypto/hash/` (the key hash, `crypto/hash/hash.h`), `crypto/protection/` |
| `crypto/hash/` | `crypto/protection/`; the Square hash also its cipher (`crypto/cipher/square.h`) |
| `crypto/files/` | `crypto/protection/` |
| `crypto/protection/` | nothing of ours |'
awk -v table="$table" '
    /^\| *folder *\| *may include *\|/ { print table; skipping = 1; next }
    skipping && /^\|/ { next }
    { skipping = 0; print }
' "$here/../CONTRIBUTING.md" >"$scratch/CONTRIBUTING.md"
grep -q 'crypto/files/' "$scratch/CONTRIBUTING.md" || fail "the scratch CONTRIBUTING.md did not take the table"

rc=0
out=$("$check" "$scratch") || rc=$?
[ "$rc" = 0 ] && [ -z "$out" ] || fail "the scratch copy before any probe (exit $rc): $out"

# Each case puts `#include INCLUDE` on line 2 of FILE in the scratch copy and
# expects it reported as an include FOLDER may not make ("-": no report).
while read -r file include folder; do
    case "$file" in "" | "#"*) continue ;; esac
    mkdir -p "$scratch/$(dirname "$file")"
    printf '// probe\n#include %s\n' "$include" >"$scratch/$file"
    rc=0
    out=$("$check" "$scratch") || rc=$?
    rm "$scratch/$file"
    if [ "$folder" = - ]; then
        want_rc=0 want=""
    else
        want_rc=1
        want="$file:2: includes ${include//\"/}, which $folder may not include (see CONTRIBUTING, Layers)"
    fi
    [ "$rc" = "$want_rc" ] && [ "$out" = "$want" ] ||
        fail "$file including $include: exit $rc, '$out'; want exit $want_rc, '$want'"
done <<'CASES'
# Upwards and sideways through the table.
src/crypto/protection/probe.cpp  "crypto/hash/hash.h"                crypto/protection/
src/crypto/hash/probe.cpp        "crypto/managers/cipher_manager.h"  crypto/hash/
src/widgets/probe.cpp            "select/file_list_dialog.h"         widgets/
src/content_check/probe.cpp      "widgets/window_parts.h"            content_check/
src/cli/probe.cpp                "widgets/window_parts.h"            cli/
src/app/probe.cpp                "cli/cli_app.h"                     app/
# Its own folder, a listed folder, a folder listed by its parent.
src/crypto/protection/probe.cpp  "crypto/protection/bit_ops.h"       -
src/app/tools/probe.cpp          "app/main_window.h"                 -
src/cli/probe.cpp                "crypto/hash/hash.h"                -
# (not each other)
src/select/probe.cpp             "passfile/password_file.h"          select/
src/passfile/probe.cpp           "select/file_list_dialog.h"         passfile/
src/select/probe.cpp             "widgets/window_parts.h"            -
# A note naming one header: that header alone, as an extra or narrowing its folder.
src/crypto/hash/probe.cpp        "crypto/cipher/square.h"            -
src/crypto/hash/probe.cpp        "crypto/cipher/aes.h"               crypto/hash/
src/crypto/cipher/probe.cpp      "crypto/hash/hash.h"                -
src/crypto/cipher/probe.cpp      "crypto/hash/sha1.h"                crypto/cipher/
src/content_check/probe.cpp      "crypto/protection/exceptions.h"    -
src/content_check/probe.cpp      "crypto/protection/file_io.h"       content_check/
# A layer the real table may not have yet, and a folder without a row.
src/crypto/managers/probe.cpp    "crypto/files/file_probe.h"         -
src/crypto/files/probe.cpp       "crypto/protection/bit_ops.h"       -
src/crypto/files/probe.cpp       "crypto/hash/hash.h"                crypto/files/
src/crypto/cipher/probe.cpp      "crypto/files/file_probe.h"         crypto/cipher/
src/crypto/hash/probe.cpp        "crypto/files/file_probe.h"         crypto/hash/
src/crypto/spare/probe.cpp       "crypto/protection/bit_ops.h"       crypto/spare/
# Only the windows' start-up, its tools and their tests include app/.
tests/app/probe.cpp              "app/batch_run.h"                   -
tests/cli/probe.cpp              "app/main_window.h"                 tests/cli/
bench/probe.cpp                  "app/batch_run.h"                   bench/
tests/crypto/probe.cpp           "widgets/window_parts.h"            -
# The library builds on the standard library and the system alone.
src/crypto/protection/probe.cpp  <QString>                           crypto/protection/
src/crypto/cipher/probe.cpp      <QtCore/QByteArray>                 crypto/cipher/
src/crypto/managers/probe.cpp    <CLI/CLI.hpp>                       crypto/managers/
src/crypto/hash/probe.cpp        <magic.h>                           crypto/hash/
src/crypto/hash/probe.cpp        <cstdint>                           -
src/crypto/protection/probe.cpp  <sys/mman.h>                        -
src/widgets/probe.cpp            <QString>                           -
# Angle brackets do not hide our own headers.
src/crypto/protection/probe.cpp  <crypto/hash/hash.h>                crypto/protection/
CASES

# An include that is commented out is no include; several are all listed.
printf '// #include "app/main_window.h"\n' >"$scratch/tests/cli/probe.cpp"
printf '#include "app/main_window.h"\n  #  include "app/batch_run.h"\n' >"$scratch/bench/probe.cpp"
rc=0
out=$("$check" "$scratch") || rc=$?
rm "$scratch/tests/cli/probe.cpp" "$scratch/bench/probe.cpp"
[ "$rc" = 1 ] && [ "$(printf '%s\n' "$out" | cut -d: -f1,2 | tr '\n' ' ')" = "bench/probe.cpp:1 bench/probe.cpp:2 " ] ||
    fail "commented and repeated includes: exit $rc, '$out'"

# Without its table or its sentence CONTRIBUTING.md gives no rules: refused.
cp "$scratch/CONTRIBUTING.md" "$scratch/with-table.md"
for edit in '/^| *folder *| *may include/d' 's/Nothing outside/Nothing beyond/'; do
    sed "$edit" "$scratch/with-table.md" >"$scratch/CONTRIBUTING.md"
    rc=0
    "$check" "$scratch" >/dev/null 2>&1 || rc=$?
    [ "$rc" = 2 ] || fail "CONTRIBUTING.md edited with '$edit': exit $rc, want 2"
done

[ "$failures" = 0 ] && echo "check-layers: all cases pass"
exit $((failures > 0))
