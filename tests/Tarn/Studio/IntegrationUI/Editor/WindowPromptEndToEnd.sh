#!/usr/bin/env bash
# A prompt of the main window shows above the panels' windows of their own, and the keyboard goes
# to the window clicked, on a virtual X server of its own without a window manager: a saved
# project gets a room drawn with the shape tool; Table goes into a window of its own ("Move to
# New Window" in its tab's menu) and is put over the middle of the main window, where prompts
# show. Typed into Table's window, keys are its own: "pa" typed into its Name filter shows there
# and leaves the shape tool chosen in the main window (the keys went to the main window as the
# shortcuts P and A, which take the tool away). A click on
# the main window's menu bar gives it the keyboard back; Ctrl+Q shows "Unsaved Changes" over
# Table's window (it opened under it, out of reach), Save answers it: the editor ends and the
# project holds the room.
#
# Usage: WindowPromptEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-window-prompt-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-window-prompt-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in prompt
new_project
site="$work/projects/site.tsproj"
save_project_as "$site"
shape_tool_in_top_view
click_corners "300 200" "420 200" "420 300" "300 300" "300 200"
xdotool mousemove 1100 300; sleep 0.5

# --- Table into a window of its own, over the middle of the main window -----------------------
table_into_own_window
table="$(window_id Table)"
# The prompt shows in 396-884 x 458-566: the window covers it whole.
xdotool windowmove "$table" 360 400
xdotool windowsize "$table" 560 220
over_middle() {
    local x y w h
    read -r x y w h <<<"$(geometry Table || true)"
    [ "${x:-0}" = 360 ] && [ "${y:-0}" = 400 ] && [ "${w:-0}" = 560 ]
}
wait_until 20 over_middle || fail "Table's window did not go over the middle ($(geometry Table || true))"
xdotool mousemove 1100 300; sleep 1.5
shot 05-covered

# --- keys typed into Table's window are its own --------------------------------------------
# The Name field of Table's filter, below its two switches.
name_y=552
shape_mode() { above "$(mean "$1" 455 37 20 20)" 0.2; }
shape_mode 05-covered || fail "the shape tool is not chosen (05-covered.png)"
# The keyboard is the main window's (as a dialog of its own leaves it once it closes); a click
# into the Name field of Table's filter (the section opens with the panel) hands it over, and
# "pa" is typed there at an ordinary pace.
focus_editor
shot 06-filter-empty
click 520 "$name_y"
type_text pa
xdotool mousemove 1100 300; sleep 1
shot 07-typed-in-table
shape_mode 07-typed-in-table \
    || fail "keys typed into Table's window reached the main window and took the tool away (07-typed-in-table.png)"
typed_in_field() { differs 06-filter-empty "$1" 370 $((name_y - 10)) 200 20 20; }
typed_in_field 07-typed-in-table || fail "\"pa\" typed into Table's Name filter does not show there (07-typed-in-table.png)"

# --- Ctrl+Q: the prompt over Table's window, Save ------------------------------------------
click 900 16 # the main window's menu bar, right of its menus
xdotool mousemove 1100 300; sleep 0.5
shot 08-before-quit
key ctrl q
# The prompt's middle (its text and buttons) shows where Table's window was.
prompt_on_top() { differs 08-before-quit "$1" 420 470 440 90 3000; }
wait_for 09-prompt prompt_on_top 20 || fail "Ctrl+Q showed no prompt over Table's window (09-prompt.png)"
# Still there a moment later (the window did not come back over it).
sleep 1
shot 10-prompt-kept
prompt_on_top 10-prompt-kept || fail "the prompt went under Table's window again (10-prompt-kept.png)"
cp "$site" "$work/before-save.tsproj"
click 480 550 # Save
for _ in $(seq 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$editor_pid" 2>/dev/null && fail "Save in the prompt did not end the editor"
python3 - "$site" <<'PY' || fail "the project saved from the prompt does not hold the room"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
rooms = [i for s in value["stages"] for l in s["layers"] for i in l.get("items", [])
         if i.get("type") == "GeometryItem"]
assert len(rooms) == 1, rooms
PY
echo "PASS: a prompt shows above a panel's window of its own, Save answers it, and keys typed into that window stay there"
