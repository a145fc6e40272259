#!/usr/bin/env bash
# scripts/run as a person starts it, with one home folder, on a virtual X server of its own: the
# first start makes the local account and prints its password, which is typed into the sign-in
# form; a project is saved. While that editor runs, a second scripts/run, and the editor program
# started on its own, each say that Tessary is already running (in the terminal; the program also
# in a message box on the display) and end, and the running editor is left as it was. It quits,
# its recent project kept in the preference file; the next scripts/run reaches the editor without
# the sign-in form, its content server at the address it had before.
#
# Usage: SecondStartEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-second-start-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-second-start-artifacts
e2e_server=0
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)"
export TARN_BUILD_DIR="$build" LIBGL_ALWAYS_SOFTWARE=1
unset TESSARY_SERVER TESSARY_HEADLESS

run_pid=""
# Starts scripts/run from the work folder as a person does in a terminal, its output kept: name.
# The editor it starts is the one the helpers wait for and quit.
start_run() {
    editor_log="$work/run-$1.log"
    (cd "$work" && exec "$root/scripts/run" </dev/null >"$work/run-$1.log" 2>&1) &
    run_pid=$!
    pids+=("$run_pid")
    local found=""
    for _ in $(seq 300); do
        # Its own child: other scripts may run editors of the same build at the same time.
        found="$(pgrep -P "$run_pid" -f -x "$editor" || true)"
        [ -n "$found" ] && break
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$found" ] || fail "scripts/run did not start the editor (run-$1.log: $(tail -n 3 "$work/run-$1.log"))"
    editor_pid="$found"
}
# The content server's address that a run printed: name.
run_address() { sed -n 's|^scripts/run: local content server at \(http://[^ ]*\) .*|\1|p' "$work/run-$1.log"; }
# Waits until a run has ended and gives its exit status: name seconds.
run_ended() {
    local end=$((SECONDS + $2))
    while kill -0 "$run_pid" 2>/dev/null && ((SECONDS < end)); do sleep 0.2; done
    kill -0 "$run_pid" 2>/dev/null && fail "scripts/run ($1) did not end"
    local status=0
    wait "$run_pid" || status=$?
    return "$status"
}

# --- first start: the account scripts/run makes, typed into the form ------------------------
start_run first
wait_for 01-sign-in is_sign_in 180 || fail "the first start did not show the sign-in form alone"
printed="$(sed -n 's/^scripts\/run: created the local account \([^ ]*\) with the password \([^ ]*\)$/\1 \2/p' "$work/run-first.log")"
read -r email password <<<"$printed"
[ -n "${password:-}" ] || fail "scripts/run did not print the new account's password"
sign_in_started
first_address="$(run_address first)"
[ -n "$first_address" ] || fail "scripts/run did not say where its server listens"
new_project
saved="$work/projects/kept.tsproj"
save_project_as "$saved"
shot 03-saved

# --- a second scripts/run while the first runs: it says so and ends --------------------------
started=$SECONDS
status=0
(cd "$work" && "$root/scripts/run" </dev/null >"$work/run-again.log" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "a second scripts/run while one runs ended without an error"
grep -q "Tessary is already running for this home folder" "$work/run-again.log" \
    || fail "a second scripts/run did not say Tessary is already running: $(cat "$work/run-again.log")"
grep -q "(File > Quit)" "$work/run-again.log" || fail "a second scripts/run did not say what to do"
((SECONDS - started < 60)) || fail "a second scripts/run took $((SECONDS - started)) s to say so"
! grep -q "local content server at" "$work/run-again.log" \
    || fail "a second scripts/run started another content server"
[ "$(pgrep -c -f -- "--data $XDG_DATA_HOME/tessary/server")" = 1 ] \
    || fail "more than one content server serves the home folder"
kill -0 "$editor_pid" 2>/dev/null || fail "the first editor ended"

# --- the editor program started on its own: its message on the display, and it ends -----------
(cd "$work" && TESSARY_SERVER="$first_address" exec "$editor" >"$work/editor-direct.log" 2>&1) &
direct_pid=$!
pids+=("$direct_pid")
box="$(find_window 'Tessary Is Already Running' 60)"
[ -n "$box" ] || fail "the editor started on its own showed no message that Tessary is already running"
shot 04-already-running
# Its one button takes Return; the pointer on the button serves as well.
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.3
xdotool key Return
for _ in $(seq 25); do kill -0 "$direct_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$direct_pid" 2>/dev/null; then
    eval "$(xdotool getwindowgeometry --shell "$box")"
    click $((X + WIDTH / 2)) $((Y + HEIGHT - 20))
fi
for _ in $(seq 100); do kill -0 "$direct_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$direct_pid" 2>/dev/null && fail "the editor started on its own did not end after its message"
direct_status=0
wait "$direct_pid" || direct_status=$?
[ "$direct_status" -ne 0 ] || fail "the editor started on its own ended without an error"
grep -q "Tessary is already running with the settings in" "$work/editor-direct.log" \
    || fail "the editor started on its own did not say why it ended"
focus_editor
wait_for 05-still-there is_editor 30 || fail "the running editor is not as it was"

# --- the first editor quits; its recent project is kept ----------------------------------------
quit_editor
run_ended first 60 || fail "the first scripts/run ended with an error"
preference="$XDG_CONFIG_HOME/tessary/tessary-1.6.4.preference"
grep -q "$saved" "$preference" || fail "the saved project is not in the recent list"

# --- the next scripts/run: the editor without the form, the server where it was ----------------
start_run next
restored() {
    is_sign_in "$1" && { echo "the sign-in form showed" >"$work/asked"; return 1; }
    is_editor "$1"
}
wait_for 06-restored restored 180 || fail "the next scripts/run did not reach the editor$( \
    [ -f "$work/asked" ] && echo ': it asked for the password again')"
[ "$(run_address next)" = "$first_address" ] \
    || fail "the server moved from $first_address to $(run_address next)"
grep -q "$saved" "$preference" || fail "the recent list lost the saved project"
quit_editor
run_ended next 60 || fail "the next scripts/run ended with an error"
echo "PASS: scripts/run twice in a row reaches the editor without the sign-in form; a start while one runs says so"
