#!/usr/bin/env bash
# The desktop program under a real X server and window manager (Xvfb,
# openbox, xdotool), driven as a person would: no fixed-size window offers
# to be maximised or resized, and files whose names are not UTF-8 (Latin-1
# "café", "über") are encrypted through the command line and through the
# hand-over to the running program, each decrypting with quorvath-cli to
# what it held. Exits 77 (skipped) where the X tools are missing.
#   window_manager_test.sh PROGRAM CLI
set -euo pipefail
Program=$(realpath "$1") Cli=$(realpath "$2")
for Tool in Xvfb openbox xdotool xprop; do
    command -v "$Tool" >/dev/null || { echo "no $Tool: skipped"; exit 77; }
done

Work=$(mktemp -d)
Pids=()
cleanup() {
    # The programs before the window manager, the X server last.
    for ((i = ${#Pids[@]} - 1; i >= 0; i--)); do
        kill "${Pids[i]}" 2>/dev/null || true
        wait "${Pids[i]}" 2>/dev/null || true
    done
    rm -rf "$Work"
}
trap cleanup EXIT
mkdir -p "$Work/run" "$Work/state" "$Work/home" "$Work/files"
chmod 700 "$Work/run"

# A display of its own: Xvfb names the first free one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" 2>/dev/null &
Pids+=($!)
for _ in $(seq 600); do [ -s "$Work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$Work/display")
export XDG_RUNTIME_DIR=$Work/run XDG_STATE_HOME=$Work/state HOME=$Work/home
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
Pids+=($!)
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The window whose whole title matches the pattern (an extended regular
# expression), once it is there (2 minutes at most).
window() {
    local Id
    for _ in $(seq 1200); do
        Id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$Id" ] && { echo "$Id"; return; }
        sleep 0.1
    done
    fail "no window \"$1\""
}

# A window that cannot be resized: the window manager allows neither
# maximising nor resizing it.
check_fixed() {
    local Id Actions
    Id=$(window "$1")
    Actions=$(xprop -id "$Id" _NET_WM_ALLOWED_ACTIONS)
    echo "$1: $Actions"
    echo "$Actions" | grep -q "_NET_WM_ACTION_CLOSE" || fail "\"$1\" is not managed"
    if echo "$Actions" | grep -Eq "MAXIMIZE|_NET_WM_ACTION_RESIZE"; then
        fail "\"$1\" can be maximised or resized"
    fi
}

wait_file() {
    for _ in $(seq 1200); do [ -s "$1" ] && return; sleep 0.1; done
    fail "$1 was not written"
}

enter_key() {
    local Id
    Id=$(window "Enter your key")
    check_fixed "Enter your key"
    xdotool windowactivate --sync "$Id"
    xdotool type --delay 10 "$1"
    xdotool key Tab
    xdotool type --delay 10 "$1"
    xdotool key Return
}

decrypts_to() { # encrypted, pass phrase, expected text
    printf '%s\n' "$2" >"$Work/pass"
    "$Cli" decrypt --passphrase-file "$Work/pass" -o "$Work/out" "$1" >/dev/null
    [ "$(cat "$Work/out")" = "$3" ] || fail "$1 does not decrypt to \"$3\""
    rm -f "$Work/out"
}

cd "$Work/files"
Cafe=$(printf 'caf\351') Uber=$(printf '\374ber')
printf 'latin one\n' >"$Cafe.txt"
printf 'latin two\n' >"$Uber.txt"

# The command line: the options dialog over the main window, then the key.
"$Program" --encrypt "$Cafe.txt" &
Pids+=($!)
check_fixed "Password entering / file saving"
MainTitle='Tarnwell 1\.2 \(aka Brisquet!\)'
Main=$(window "$MainTitle")
check_fixed "$MainTitle"
xdotool windowactivate --sync "$(window "Password entering / file saving")" key Return
enter_key "first phrase"
wait_file "${Cafe}_enc.txt"
decrypts_to "${Cafe}_enc.txt" "first phrase" "latin one"

# A later start hands its file over and ends; the list opens in the first.
timeout 60 "$Program" "$Uber.txt" || fail "the hand-over did not end well"
List=$(window "Encrypt/Decrypt files")
check_fixed "Encrypt/Decrypt files"
xdotool windowactivate --sync "$List"
xdotool mousemove --window "$List" 120 180 click 1 # "Encrypt"
xdotool windowactivate --sync "$(window "Password entering / file saving")" key Return
enter_key "second phrase"
wait_file "${Uber}_enc.txt"
decrypts_to "${Uber}_enc.txt" "second phrase" "latin two"

# The password file editor, from the main window's first button.
xdotool windowactivate --sync "$Main"
xdotool mousemove --window "$Main" 76 36 click 1 # "Create password file"
check_fixed "Create/Change password file"
echo "passed"
