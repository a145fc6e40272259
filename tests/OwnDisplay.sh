#!/usr/bin/env bash
# A virtual X server of its own (1280 x 1024) for tests that type or click: without a window
# manager, SDL hands the keyboard focus to every window it shows, so a window of another test on
# a shared server can take the keys meant for this one. The server never resets itself
# (-noreset): by default it does so whenever its last client leaves, and a connection made in that
# moment (an xdotool step between two others, before the editor's window is up) is turned away.
#   tests/OwnDisplay.sh program [arguments...]   runs the program on a server of its own
#   source tests/OwnDisplay.sh; own_display <folder>   starts one for the sourcing shell: it sets
#                                                 DISPLAY and own_display_pid (the caller stops it)
own_display() {
    local folder="$1"
    exec 3>"$folder/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$folder/xvfb.log" 2>&1 &
    own_display_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
    [ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$folder/display")"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -uo pipefail
    folder="$(mktemp -d)"
    stop() {
        kill "$own_display_pid" 2>/dev/null
        wait "$own_display_pid" 2>/dev/null
        rm -rf "$folder"
    }
    own_display "$folder" || { rm -rf "$folder"; exit 1; }
    program=""
    trap '[ -n "$program" ] && kill "$program" 2>/dev/null; stop; exit 143' TERM INT
    "$@" &
    program=$!
    wait "$program"
    status=$?
    stop
    exit "$status"
fi
