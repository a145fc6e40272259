#!/usr/bin/env bash
# A new user's first sign-in, as a person does it on a virtual X server of its own: the local
# content server and its account are made as scripts/run makes them, the e-mail address and the
# 24-character password are read from the account file, and both are typed into the sign-in form
# at an ordinary speed. Twice, each time as a new user (no stored session): first with clicks
# and keys held about a tenth of a second, then with every press and release sent back to back.
# Each time the editor frame must show, and the server must have refused no sign-in.
#
# Usage: SignInEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-sign-in-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-sign-in-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

[ "${#password}" -eq 24 ] || fail "the account's password is not 24 characters long"
# As scripts/run starts the editor: the local account's domain may transfer projects (Sync menu).
export TESSARY_STAFF_DOMAIN=localhost

# Back-to-back presses: the pointer and every key go down and up with nothing in between.
quick_click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.3; }
quick_type() {
    local text="$1" i
    for ((i = 0; i < ${#text}; i++)); do
        xdotool type --delay 0 "${text:i:1}"
        sleep 0.14
    done
}

# --- first: presses held about a tenth of a second ---------------------------------------------
start_editor held
wait_for 01-sign-in is_sign_in 120 || fail "the sign-in form did not appear alone"
xdotool mousemove 640 483; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.5
xdotool type --delay 200 "$email"; sleep 0.3
xdotool mousemove 640 551; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.5
xdotool type --delay 200 "$password"; sleep 0.3
xdotool keydown Return; sleep 0.1; xdotool keyup Return
wait_for 02-editor is_editor 60 || fail "signing in with held presses did not open the editor"
grep -q 'failed sign-in' "$work/server.log" && fail "the server refused a sign-in"
quit_editor
rm -rf "$XDG_CONFIG_HOME/tessary"   # a new user again: no stored session

# --- second: presses and releases back to back -----------------------------------------------
start_editor quick
wait_for 03-sign-in is_sign_in 120 || fail "the sign-in form did not appear alone the second time"
quick_click 640 483
quick_type "$email"
quick_click 640 551
quick_type "$password"
xdotool key --delay 0 Return
wait_for 04-editor is_editor 60 || fail "signing in with back-to-back presses did not open the editor"
grep -q 'failed sign-in' "$work/server.log" && fail "the server refused a sign-in"
quit_editor
echo "PASS: the account scripts/run makes signed in twice, typed with held and with instant presses"
