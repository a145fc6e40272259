#!/usr/bin/env bash
# Unsaved work is never replaced unasked, as an author meets it on a virtual X server of its own:
# after signing in and File > New, a room is drawn with the shape tool; File > New then asks
# "Unsaved Changes" instead of replacing the project. Cancel keeps the room (the project saved
# next holds it). A second room makes the project changed again; File > New asks again, and
# Don't Save gives the new project: saved, it holds no room, and the first file is as it was.
# The window title carries "*" while the project has unsaved changes.
#
# Usage: UnsavedChangesEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-unsaved-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-unsaved-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in unsaved
new_project
shape_tool_in_top_view
# Screenshots to compare are taken with the pointer off the view (over it the shape tool draws
# its guides).
away() { xdotool mousemove 1100 600; sleep 1; }
away
shot 03-before-room
# A closed room is filled; until the last click is taken (a frame on a busy machine may come a
# second or more later) only its outline shows, and the prompt's region is compared with the
# room drawn whole. Its inside, clear of the outline, is awaited.
click_corners "700 480" "920 480" "920 640" "700 640" "700 480"
away
first_room() { differs 03-before-room "$1" 720 500 180 120 10000; }
wait_for 03-room first_room 30 || fail "the first room was not drawn (03-room.png)"

# The prompt: a box over the middle of the window (396-884 x 458-566) with its three buttons
# (Save, Don't Save, Cancel) in one row.
discard_x=640
cancel_x=800
buttons_y=550
prompt_shown() { [ "$(region_diff 03-room "$1" 400 460 480 100)" -gt 3000 ] 2>/dev/null; }
prompt_gone() { [ "$(region_diff 03-room "$1" 400 460 480 100)" -lt 800 ] 2>/dev/null; }
# File > New from the menu, then waits for the prompt (the click is tried again when a slow frame
# missed it).
ask_for_new_project() {
    for _ in 1 2 3; do
        new_project
        wait_for "$1" prompt_shown 10 && return 0
    done
    fail "File > New on a changed project did not ask (see $1.png)"
}
rooms_in() {
    python3 - "$1" <<'PY'
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
print(sum(1 for s in value["stages"] for l in s["layers"] for i in l.get("items", [])
          if i.get("type") == "GeometryItem"))
PY
}

# The window title marks the unsaved changes with "*" before the project's name, and drops the
# mark once the project is saved.
title() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null); do
        case "$(xdotool getwindowname "$w")" in Tessary*) xdotool getwindowname "$w"; return ;; esac
    done
}
case "$(title)" in *" - *"*) ;; *) fail "the title of a changed project shows no '*': $(title)" ;; esac

ask_for_new_project 04-prompt
click "$cancel_x" "$buttons_y"
away
wait_for 05-cancelled prompt_gone 20 || fail "Cancel did not close the prompt, or the room is gone"
first="$work/projects/first.tsproj"
save_project_as "$first"
[ "$(rooms_in "$first")" = 1 ] || fail "after Cancel the saved project does not hold the room"
cp "$first" "$work/first-saved.tsproj"
saved_title() { case "$(title)" in *" - first.tsproj"*) return 0 ;; *) return 1 ;; esac; }
wait_until 10 saved_title || fail "the title of the saved project still shows '*' or no name: $(title)"

# A second room: the project is changed again (the room shows where it was drawn).
shape_tool_in_top_view
away
shot 06-before-second-room
click_corners "400 300" "520 300" "520 380" "400 380" "400 300"
away
second_room() { differs 06-before-second-room "$1" 415 315 90 50 2500; }
wait_for 06-second-room second_room 30 || fail "the second room was not drawn (06-second-room.png)"
cp "$artifacts/06-second-room.png" "$artifacts/03-room.png"
ask_for_new_project 07-prompt-again
click "$discard_x" "$buttons_y"
# The prompt closes (the new project shows no room under it either).
prompt_closed() { differs 07-prompt-again "$1" 400 460 480 100 3000; }
wait_for 08-discarded prompt_closed 20 || fail "Don't Save did not close the prompt"
second="$work/projects/second.tsproj"
# File > Save on the new project asks where to save it.
dialog=""
for _ in 1 2 3; do
    xdotool mousemove 640 500; sleep 0.3
    open_menu 96 || continue
    click 90 170
    dialog="$(find_window 'Save Project As' 20)"
    [ -n "$dialog" ] && break
done
[ -n "$dialog" ] || fail "File > Save on the new project did not open the save dialog"
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 20 "$second"; sleep 0.3
xdotool key Return
wait_until 30 test -s "$second" || fail "the new project was not saved"
[ "$(rooms_in "$second")" = 0 ] || fail "Don't Save did not give a new project"
cmp -s "$first" "$work/first-saved.tsproj" || fail "Don't Save wrote the first project"
window_gone 'Save Project As' 20 || true
focus_editor
quit_editor
echo "PASS: File > New asks before it replaces unsaved work; Cancel keeps it, Don't Save replaces it"
