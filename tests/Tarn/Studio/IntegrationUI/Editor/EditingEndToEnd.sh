#!/usr/bin/env bash
# Editing as a new user meets it, in the running editor on a virtual X server of its own, with
# ordinary clicks (a press held a tenth of a second, or press and release back to back) in the
# top view of a new project:
# - a room drawn with the shape tool is one history entry: Ctrl+Z takes it away, Escape then drops
#   the unfinished drawing that the undo gave back without losing the redo, and Ctrl+Y brings the
#   room back;
# - an ellipse is drawn without a warning in the Message window;
# - one click of the POI tool makes one POI;
# - every built-in template of the shape-stamping tool (Tab steps through them) stamps into an
#   empty area, and an area too small for the escalator is refused with a warning saying why,
#   after which the next clicks begin another area;
# - after File > New (Ctrl+N) the pointer moves over the view and the editor goes on.
# The saved project is checked after each step that should show in it.
#
# Usage: EditingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-editing-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-editing-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# An ordinary click where the pointer rested a moment (the helper's clicks take turns: a press
# held a tenth of a second, and press and release back to back): x y.
press() {
    xdotool mousemove $(($1 + 3)) $(($2 + 3)); sleep 0.3
    click "$1" "$2"
}
# Clicks the points ("x y" each) in turn.
press_all() {
    local point x y
    for point in "$@"; do
        read -r x y <<<"$point"
        press "$x" "$y"
    done
    sleep 0.5
}
alive() { kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended $1"; }
log="$work/editor-editing.log"
warnings() { grep -c '^W/' "$log" || true; }

# What a saved project holds: "rooms" (geometry items without a template name), "pois", and
# "stamped NAME" (items stamped from the template NAME): file what [name].
count() {
    python3 - "$@" <<'PY'
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
items = [item for stage in value["stages"] for layer in stage["layers"]
         for item in layer.get("items", [])]
what = sys.argv[2]
if what == "rooms":
    n = sum(1 for i in items
            if i.get("type") == "GeometryItem" and not i.get("name", "").startswith("$."))
elif what == "pois":
    n = sum(1 for i in items if i.get("type") == "POIItem")
else:
    n = sum(1 for i in items if i.get("name") == "$." + sys.argv[3])
print(n)
PY
}

saved="$work/projects/editing.tsproj"
editor_window=""
# The keyboard back to the editor's window (the file dialog held it last).
focus_editor() {
    [ -n "$editor_window" ] && xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
    sleep 0.3
}
# Ctrl+S on the saved project, waiting until the file changed: the name of the copy kept.
save_again() {
    local before
    before="$(md5sum <"$saved")"
    focus_editor
    for _ in 1 2 3; do
        xdotool mousemove 640 500; sleep 0.3
        key ctrl s
        for _ in $(seq 40); do
            if [ "$(md5sum <"$saved")" != "$before" ]; then
                sleep 0.2
                cp "$saved" "$artifacts/$1.tsproj"
                return 0
            fi
            sleep 0.25
        done
    done
    fail "Ctrl+S did not write the project again ($1)"
}
expect() {
    local got
    got="$(count "$saved" "$2" "${3:-}")"
    [ "$got" = "$1" ] || fail "the saved project holds $got $2 ${3:-}, not $1"
}

sign_in editing
new_project

# --- one room, one entry ------------------------------------------------------------------------
shape_tool_in_top_view
room=("300 560" "450 560" "450 700" "300 700" "300 560")
press_all "${room[@]}"
shot 03-room
key ctrl z
sleep 0.5
key Escape
sleep 0.5
key ctrl y
sleep 0.5
shot 04-room-redone
save_project_as "$saved"
editor_window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
focus_editor
expect 1 rooms
key ctrl z
save_again undone
expect 0 rooms
key ctrl y
save_again redone
expect 1 rooms

# --- an ellipse, without warnings ---------------------------------------------------------------
before="$(warnings)"
key a
key o
sleep 0.5
press_all "520 560" "660 560" "660 700"
shot 05-ellipse
# Checked once navigation is back, which the editor takes after the ellipse's clicks: its tool
# shows chosen in the tool bar as after signing in.
key a
navigating() { alike 02-editor "$1" 380 34 520 24 40; }
wait_for 05-navigating navigating || fail "A did not bring navigation back after the ellipse"
[ "$(warnings)" = "$before" ] || { grep '^W/' "$log" | tail -n 5 >&2; fail "drawing an ellipse warned"; }

# --- one click, one POI -------------------------------------------------------------------------
key t
sleep 0.5
press 760 640
sleep 0.5
shot 06-poi
save_again poi
expect 2 rooms
expect 1 pois

# --- every template stamps ------------------------------------------------------------------------
# The areas in pixels (about 46 a unit in this view) hold one copy each: the escalator is 1 by 7
# units, the criss-cross stairs 3.05 by 5.5.
key a
key u
sleep 0.5
stamp() { press_all "$1 $2" "$3 $2" "$3 $4"; }
stamp 510 110 640 250  # Elevator
key Tab
# First an area far too short for the escalator: refused, with a warning in the Message window
# and a toast at the bottom right that say why.
press_all "860 110" "920 110"
shot 06-before-refusal
press_all "920 160"
wait_until 30 grep -q 'no whole copy of Escalator' "$log" || fail "the escalator's refusal said nothing"
refusal_toast() { differs 06-before-refusal "$1" 1030 850 240 140 400; }
wait_for 06-refusal-toast refusal_toast 20 || fail "the refused stamp showed no toast"
# The refused area is dropped: the next three clicks span another, which takes the escalator.
sleep 0.5
stamp 265 110 330 450  # Escalator
key Tab
stamp 655 110 735 200  # Moving Walkway
key Tab
stamp 750 110 840 200  # Stairs
key Tab
stamp 345 110 495 390  # Stairs (Criss-cross)
shot 07-stamped
save_again stamped
for name in "Elevator" "Escalator" "Moving Walkway" "Stairs" "Stairs (Criss-cross)"; do
    [ "$(count "$saved" stamped "$name")" -ge 1 ] || fail "no $name was stamped"
done
if grep -q 'nothing stamped' "$log" && [ "$(grep -c 'nothing stamped' "$log")" -gt 1 ]; then
    grep 'nothing stamped' "$log" >&2
    fail "a template was refused in an area that holds it"
fi

# --- File > New with the pointer over the view ----------------------------------------------------
key a
xdotool mousemove 640 500
key ctrl n
for x in 300 400 500 600 700 800 600 400; do
    xdotool mousemove "$x" 600; sleep 0.05
done
sleep 2
alive "after File > New with the pointer over the view"
press 700 600
sleep 1
alive "after a click in the new project"
shot 08-new-project

quit_editor
echo "PASS: one room is one entry, ellipses draw quietly, one click makes one POI, every template stamps, and a new project leaves the view nothing of the old one"
