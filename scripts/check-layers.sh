#!/usr/bin/env bash
# Fails when an #include crosses the layers that CONTRIBUTING.md sets out in
# its section "Layers". The rules are read from that section each run, so the
# table there stays their one statement:
#
# - The table "| folder | may include |": a file under src/ may include our
#   headers ("folder/...") from its own row's folder and from what its row
#   names. A file takes the row of the longest folder that holds it; a file in
#   a folder without a row may include only from its own folder.
#   In the right-hand cell every `x/` allows a folder and every `x/y.h` just
#   that header. A header named in parentheses narrows its folder, if the cell
#   lists it, to that header: "`crypto/hash/` (the key hash,
#   `crypto/hash/hash.h`)". Other words are for people; "(not each other)"
#   needs no rule, as a row's folders include one another only where its
#   cell names them.
# - The sentence "Nothing outside `src/X/` includes from it but ...": files
#   anywhere (tests/ and bench/ too) include "X/..." only from inside src/X/
#   or from the files and folders named after "but".
# - Nothing under src/crypto/ includes Qt, CLI11, libmagic or another of the
#   libraries the project installs: that library builds on the C++ standard
#   library and the system's C interface alone.
#
# Usage: scripts/check-layers.sh [ROOT]
# ROOT is the checkout by default; it must hold CONTRIBUTING.md and src/.
# Prints each offending include as FILE:LINE and exits 1; exits 0 when none;
# exits 2 when CONTRIBUTING.md no longer has the table or the sentence.
# Needs only bash, grep, awk (mawk does), sort: no python on a bare Debian.
set -euo pipefail

root=${1:-"$(dirname "$0")/.."}
cd "$root"
if [ ! -f CONTRIBUTING.md ] || [ ! -d src ]; then
    echo "check-layers: $root has no CONTRIBUTING.md or no src/" >&2
    exit 2
fi

# An include is ours when its first part is a folder of src/.
ours=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f ')
trees=(src)
for d in tests bench; do [ -d "$d" ] && trees+=("$d"); done

read -r -d '' program <<'AWK' || true
function starts(s, p) { return p != "" && substr(s, 1, length(p)) == p }

# The backticked words of s, as " a b c ".
function ticked(s,    out, j) {
    out = " "
    while ((j = index(s, "`")) > 0) {
        s = substr(s, j + 1)
        if ((j = index(s, "`")) == 0) break
        out = out substr(s, 1, j - 1) " "
        s = substr(s, j + 1)
    }
    return out
}

# The right-hand cell of a row as " entry entry ... "; folders end in "/".
# A header named in parentheses narrows its folder to it when the cell lists
# that folder, and is allowed besides when it does not.
function parse_cell(s,    listed, notes, folders, nf, e, m, i, k, narrowed, out) {
    listed = s
    gsub(/\([^)]*\)/, " ", listed)
    listed = ticked(listed)
    notes = " "
    while (match(s, /\([^)]*\)/)) {
        notes = notes ticked(substr(s, RSTART, RLENGTH))
        s = substr(s, RSTART + RLENGTH)
    }
    nf = split(listed, folders, " ")
    m = split(notes, e, " ")
    for (i = 1; i <= m; i++)
        for (k = 1; k <= nf; k++)
            if (e[i] !~ /\/$/ && folders[k] ~ /\/$/ && starts(e[i], folders[k])) narrowed[folders[k]] = 1
    out = " "
    m = split(listed notes, e, " ")
    for (i = 1; i <= m; i++) if (!(e[i] in narrowed)) out = out e[i] " "
    return out
}

function parse_row(line,    c, cell, nk, k, i) {
    split(line, c, "|")
    cell = parse_cell(c[3])
    nk = split(ticked(c[2]), k, " ")
    for (i = 1; i <= nk; i++) allow[k[i]] = cell
    rows += nk
}

# Reads the sentence "Nothing outside `src/X/` includes from it but ...".
function parse_guard(    at, s, n, i, ch, inside, w, m) {
    at = index(section, "Nothing outside `")
    if (at == 0) return 0
    s = substr(section, at)
    n = length(s); inside = 0
    for (i = 1; i <= n; i++) {
        ch = substr(s, i, 1)
        if (ch == "`") inside = !inside
        else if (ch == "." && !inside) break
    }
    m = split(ticked(substr(s, 1, i)), w, " ")
    if (m == 0 || w[1] !~ /^src\/.+\/$/) return 0
    guarded = w[1]
    guarded_include = substr(guarded, 5)
    exceptions = " "
    for (i = 2; i <= m; i++) exceptions = exceptions w[i] " "
    return 1
}

function setup() {
    ready = 1
    if (rows == 0) {
        print "check-layers: no table \"| folder | may include |\" in the section Layers of CONTRIBUTING.md" > "/dev/stderr"
        failed = 2; exit 2
    }
    if (!parse_guard()) {
        print "check-layers: no sentence \"Nothing outside `src/.../` includes from it but ...\" in the section Layers of CONTRIBUTING.md" > "/dev/stderr"
        failed = 2; exit 2
    }
}

function row_of(dir,    k, best) {
    best = ""
    for (k in allow) if (starts(dir, k) && length(k) > length(best)) best = k
    return best
}

function table_allows(row, dir, name,    e, m, i) {
    if (starts(name, row != "" ? row : dir)) return 1
    if (row == "") return 0
    m = split(allow[row], e, " ")
    for (i = 1; i <= m; i++)
        if (e[i] ~ /\/$/ ? starts(name, e[i]) : name == e[i]) return 1
    return 0
}

function may_include_guarded(file,    e, m, i) {
    if (starts(file, guarded)) return 1
    m = split(exceptions, e, " ")
    for (i = 1; i <= m; i++)
        if (e[i] ~ /\/$/ ? starts(file, e[i]) : file == e[i]) return 1
    return 0
}

function report(file, line, shown, folder) {
    printf "%s:%s: includes %s, which %s may not include (see CONTRIBUTING, Layers)\n", file, line, shown, folder
}

BEGIN {
    n = split(ours, o, " ")
    for (i = 1; i <= n; i++) is_ours[o[i]] = 1
    foreign = "^(Q|CLI/|CLI11|magic\\.h$|gtest/|gmock/|benchmark/|openssl/|cryptopp/|crypto\\+\\+/|gcrypt\\.h$|botan/)"
}

FILENAME != "-" {
    if ($0 ~ /^## /) { in_section = ($0 ~ /^## Layers[ \t]*$/); in_table = 0; next }
    if (!in_section) next
    section = section " " $0
    if ($0 ~ /^\|[ \t]*folder[ \t]*\|[ \t]*may include[ \t]*\|/) { in_table = 1; next }
    if (in_table) {
        if ($0 !~ /^\|/) in_table = 0
        else if ($0 !~ /^[ \t|:-]*$/) parse_row($0)
    }
    next
}

{
    if (!ready) setup()
    # grep -n gives FILE:LINE:TEXT.
    p = index($0, ":"); file = substr($0, 1, p - 1); rest = substr($0, p + 1)
    p = index(rest, ":"); line = substr(rest, 1, p - 1); text = substr(rest, p + 1)
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
    open = substr(text, 1, 1)
    if (open == "\"") closing = "\""; else if (open == "<") closing = ">"; else next
    j = index(substr(text, 2), closing)
    if (j == 0) next
    name = substr(text, 2, j - 1)
    shown = open == "<" ? "<" name ">" : name

    dir = file; sub(/[^\/]*$/, "", dir)
    in_src = starts(file, "src/")
    if (in_src) {
        dir = substr(dir, 5)
        row = row_of(dir)
        folder = row != "" ? row : (dir != "" ? dir : "src/")
    } else {
        folder = dir
    }

    if (in_src && starts(dir, "crypto/") && name ~ foreign) { report(file, line, shown, folder); next }

    j = index(name, "/")
    if (j == 0 || !(substr(name, 1, j - 1) in is_ours)) next
    if (in_src && !table_allows(row, dir, name)) { report(file, line, shown, folder); next }
    if (starts(name, guarded_include) && !may_include_guarded(file)) report(file, line, shown, folder)
}

END { if (failed) exit failed; if (!ready) setup() }
AWK

found=$({ grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.in' \
    '^[[:space:]]*#[[:space:]]*include' "${trees[@]}" || true; } |
    awk -v ours="$ours" "$program" CONTRIBUTING.md -) || exit 2
[ -z "$found" ] && exit 0
printf '%s\n' "$found" | sort -t: -k1,1 -k2,2n
exit 1
