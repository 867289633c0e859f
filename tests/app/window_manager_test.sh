#!/usr/bin/env bash
# The desktop program under a real X server and window manager (Xvfb,
# openbox, xdotool), driven as a person would: no fixed-size window offers
# to be maximised or resized, and files whose names are not UTF-8 (Latin-1
# "café", "über") are encrypted through the command line and through the
# hand-over to the running program, each decrypting with quorvath-cli to
# what it held; a drop from a file manager that proposes a move is taken as
# a copy. Exits 77 (skipped) where the X tools are missing.
#   window_manager_test.sh PROGRAM CLI DRAG_SOURCE
set -euo pipefail
Program=$(realpath "$1") Cli=$(realpath "$2") DragSource=$(realpath "$3")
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
    cat "$Work/app.log" >&2 2>/dev/null || true
    echo "windows shown:" >&2
    for Id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  $(xdotool getwindowname "$Id")" >&2
    done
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
"$Program" --encrypt "$Cafe.txt" 2>"$Work/app.log" &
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

# A drag from a file manager that offers move, copy and link and proposes
# move, onto the list opened by "Encrypt file(s)": the list takes it as a
# copy, so the source keeps the file. (A drag that misses, "none", is tried
# again; "move" or "link" fails.)
printf 'dropped\n' >dropped.txt
xdotool windowactivate --sync "$Main"
xdotool mousemove --window "$Main" 76 100 click 1 # "Encrypt file(s)"
List=$(window "Encrypt/Decrypt files")
xdotool windowmove --sync "$List" 400 400
Taken=none
for _ in 1 2 3; do
    "$DragSource" "$Work/files/dropped.txt" >"$Work/dragged" &
    Pids+=($!)
    Source=$(window "Drag source")
    xdotool windowmove --sync "$Source" 20 20
    xdotool mousemove --window "$Source" 100 50 mousedown 1
    for Step in 1 2 3 4 5; do
        xdotool mousemove --window "$List" $((277 - 40 * (5 - Step))) 87
        sleep 0.2
    done
    xdotool mouseup 1
    for _ in $(seq 1200); do [ -s "$Work/dragged" ] && break; sleep 0.1; done
    Taken=$(cat "$Work/dragged")
    [ "$Taken" = "none" ] || break
done
[ "$Taken" = "copy" ] || fail "the drop was taken as \"$Taken\""
[ -f dropped.txt ] || fail "the dropped file is gone"
xdotool windowactivate --sync "$List" key Escape

# The password file editor, from the main window's first button.
xdotool windowactivate --sync "$Main"
xdotool mousemove --window "$Main" 76 36 click 1 # "Create password file"
check_fixed "Create/Change password file"
echo "passed"
