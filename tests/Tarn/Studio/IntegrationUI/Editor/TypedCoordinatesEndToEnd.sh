#!/usr/bin/env bash
# Typed coordinates in the running editor, as an author who knows the numbers works, on a
# virtual X server of its own:
# - a room drawn by typing its corners into the Draw Shape panel's Next Vertex field ("10, 20",
#   then "@6<0" and "@4<90" from the last corner, then "10, 24", and Enter on the empty field to
#   finish) is saved with exactly those coordinates; before the finishing Enter the status bar
#   measures the drawing: its area and perimeter, and the last side's distance and bearing;
# - picked in the Hierarchy, its inspector lists the four corners; a corner typed over its row
#   lands exactly there in the saved file, and Ctrl+Z puts it back in one step;
# - Edit > Move By (Ctrl+M) with "2, 3" moves the room 2 m east and 3 m north exactly, and
#   Ctrl+Z moves it back in one step.
#
# Usage: TypedCoordinatesEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-typed-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-typed-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# Whether the saved copy's one room has exactly the corners given as east,north pairs (the scene's
# x and -z, on the ground): name corners...
corners_are() {
    python3 - "$work/$1.tsproj" "${@:2}" <<'PY'
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
rooms = [item["vertices"] for stage in value["stages"] for layer in stage["layers"]
         for item in layer.get("items", []) if item.get("type") == "GeometryItem"]
wanted = [[float(v) for v in pair.split(",")] for pair in sys.argv[2:]]
wanted = [[e, 0.0, -n] for e, n in wanted]
print("corners", rooms, file=sys.stderr)
sys.exit(0 if len(rooms) == 1 and rooms[0] == wanted else 1)
PY
}
# Whether the status bar's text, read off a screenshot, holds every text given: name texts...
status_reads() {
    local text want
    text="$(status_bar_text "$1")"
    for want in "${@:2}"; do grep -qF "$want" <<<"$text" || return 1; done
}
# Ctrl+Z over the view, then Ctrl+S, and whether the saved copy's room is the typed one again:
# name.
undone() {
    xdotool mousemove 640 500; sleep 0.3
    key ctrl z
    resave "$saved" "$1"
    corners_are "$1" "10,20" "16,20" "16,24" "10,24"
}
# Types a text into a field with a click at x y, then Enter: x y text.
type_into() {
    click "$1" "$2"
    type_text "$3"
    xdotool key Return; sleep 0.6
}

sign_in typed
new_project
shape_tool_in_top_view
shot 03-shape-tool
# The Next Vertex field of the Draw Shape panel, in the Editable panel on the right.
type_into 1150 152 "10, 20"
for next in "@6<0" "@4<90" "10, 24"; do
    type_text "$next"
    xdotool key Return; sleep 0.6
done
shot 04-four-typed
# The pointer rests on the panel: the measures are of the corners typed, the last side from
# (16, 24) west to (10, 24).
measured() { status_reads "$1" "Area 24.00" "Perimeter 20.00" "Distance 6.00" "Bearing 270.00"; }
wait_for 04-measured measured 10 || fail "the status bar does not measure the drawing's area, perimeter, distance and bearing"
xdotool key Return; sleep 1
shot 05-finished
saved="$work/projects/typed.tsproj"
save_project_as "$saved"
cp "$saved" "$work/typed.tsproj"
corners_are typed "10,20" "16,20" "16,24" "10,24" || fail "the typed room was not saved with the typed corners"

# --- the room's vertex list ------------------------------------------------------------------
xdotool mousemove 640 500; sleep 0.3
key a
click 115 367 # the room's row under Misc in the Hierarchy
# The inspector's Vertices section: four rows, the first corner's coordinate in the first.
listed() { above "$(spread "$1" 1065 270 205 110)" 0.08; }
wait_for 06-picked listed 20 || fail "the room's inspector does not list its corners"
# The rows show east, north and height: the first corner typed over with three numbers.
type_into 1170 280 "11.5, 19, 0"
shot 07-corner-typed
resave "$saved" corner
corners_are corner "11.5,19" "16,20" "16,24" "10,24" || fail "the corner typed in the inspector did not land exactly"
undone corner-undone || fail "Ctrl+Z did not put the corner back in one step"

# --- Edit > Move By ----------------------------------------------------------------------------
open_menu 148 || fail "the Edit menu did not open"
shot 08-edit-menu
key Escape
xdotool mousemove 640 500; sleep 0.3
shot 09-before-move
key ctrl m
box_shown() { differs 09-before-move "$1" 440 380 400 260 2000; }
wait_for 10-move-by box_shown 20 || fail "Ctrl+M did not open the Move By box"
type_text "2, 3"
xdotool key Return; sleep 1
shot 11-moved
resave "$saved" moved
corners_are moved "12,23" "18,23" "18,27" "12,27" || fail "Move By 2, 3 did not move the room exactly"
undone move-undone || fail "Ctrl+Z did not undo the move in one step"
quit_editor
echo "PASS: a typed room, a corner typed in the inspector and Move By land exactly and undo in one step"
