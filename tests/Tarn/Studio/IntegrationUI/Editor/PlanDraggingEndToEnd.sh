#!/usr/bin/env bash
# Moving what was drawn, as a new user does it in the running editor on a virtual X server of its
# own, in the top view of a new project, with drags of twenty motion steps:
# - a room drawn with the shape tool is picked with a click (the status bar then reads its area)
#   and dragged 5 m: the saved room lies 5 m further, Ctrl+Z puts it back and Ctrl+Y moves it
#   again, each time as the saved file shows;
# - a Ctrl-drag leaves the room and puts a copy where the pointer let go;
# - in Shape Editing (V) a corner dragged moves that corner alone;
# - a rectangle dragged with Space held picks both rooms; Ctrl+C and Ctrl+V paste two copies,
#   which Delete removes again; another rectangle and Delete leave the stage empty.
# The view stays where it is through all of these: the grid under the pointer does not move.
# Reopened from the command line, the moved room is dragged again once its layer is picked in the
# Hierarchy (the layer lock takes only items of the current layer, and a reopened project starts
# on the stage's default one): its saved corners all move by the same few metres, and one Ctrl+Z
# puts them back where they were loaded.
# The status bar reads the pointer's ground position while it is over the view.
#
# Usage: PlanDraggingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-dragging-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-dragging-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/EndToEndSupport.sh"
plan() { python3 "$here/EndToEndPlan.py" "$@"; }
saved="$work/projects/dragging.tsproj"
# Checks the saved copy of a step: name expression (see EndToEndPlan.py).
expect() { plan check "$work/$1.tsproj" "$2" || fail "after $1: $2"; }
# The status bar left of its buttons: text shows there (the spread of a plain bar is about 0).
status_text() { above "$(spread "$1" 0 996 560 26)" 0.04; }
# The view's grid in a corner no drag reaches: the view did not move when it looks the same.
view_still() { alike "$1" "$2" 850 600 150 120 60; }

sign_in dragging
new_project
shape_tool_in_top_view
# The room, clockwise from the top left; its first three corners map pixels onto the ground.
corners=("300 150" "460 150" "460 260" "300 260")
click_corners "${corners[@]}" "300 150"
export ROOM_PIXELS="${corners[0]};${corners[1]};${corners[2]}"
key a
# Nothing picked and the pointer over a panel: the status bar says nothing. Over the view it reads
# the ground position; a click on the room picks it, and the bar reads its area.
xdotool mousemove 120 800; sleep 0.8
shot 03-bar-empty
status_text 03-bar-empty && fail "the status bar shows text with nothing picked and the pointer off the view"
xdotool mousemove 900 650; sleep 0.8
shot 03-bar-pointer
status_text 03-bar-pointer || fail "the status bar does not read the pointer's ground position"
click 380 205
xdotool mousemove 120 800; sleep 0.8
shot 03-bar-area
status_text 03-bar-area || fail "the status bar does not read the picked room's area"
save_project_as "$saved"
cp "$saved" "$work/drawn.tsproj"
export ROOM_FILE="$work/drawn.tsproj"
expect drawn "len(items('GeometryItem')) == 1"

# --- the room dragged 5 m along the window's x axis, undone and redone ---------------------------
five="$(plan pixels - 5)"
xdotool mousemove 640 500; sleep 0.5
shot 04-before-drag
hand_drag 380 205 $((380 + five)) 205
shot 04-dragged
view_still 04-before-drag 04-dragged || fail "the view moved with the dragged room"
resave "$saved" moved
read -r dx dz < <(plan ground - "$((300 + five)) 150")
# The first corner lies where its pixel went, and every corner moved by the same 5 m.
moved="near(items('GeometryItem')[0]['vertices'][0][::2], ($dx, $dz), 0.05) and all(abs(math.dist(p[::2], q[::2]) - 5) < 0.05 for p, q in zip(items('GeometryItem')[0]['vertices'], drawn('GeometryItem')[0]['vertices']))"
expect moved "len(items('GeometryItem')) == 1"
expect moved "$moved"
key ctrl z
resave "$saved" undone
expect undone "all(near(p, q, 1e-6) for p, q in zip(items('GeometryItem')[0]['vertices'], drawn('GeometryItem')[0]['vertices']))"
key ctrl y
resave "$saved" redone
expect redone "$moved"

# --- a Ctrl-drag clones the room under the pointer -------------------------------------------------
shot 05-before-clone
hand_drag $((380 + five)) 205 $((380 + five)) 405 20 ctrl
shot 05-cloned
view_still 05-before-clone 05-cloned || fail "the view moved with the Ctrl-drag"
resave "$saved" cloned
read -r cx cz < <(plan ground - "$((300 + five)) 350")
expect cloned "len(items('GeometryItem')) == 2 and $moved"
expect cloned "near(items('GeometryItem')[1]['vertices'][0][::2], ($cx, $cz), 0.05)"

# --- Shape Editing: the copy's top-left corner dragged alone -----------------------------------------
key v
sleep 0.5
shot 06-before-vertex
hand_drag $((300 + five)) 350 $((270 + five)) 380
shot 06-vertex
view_still 06-before-vertex 06-vertex || fail "the view moved with the dragged corner"
resave "$saved" vertex
read -r vx vz < <(plan ground - "$((270 + five)) 380")
read -r sx sz < <(plan ground - "$((460 + five)) 350")
expect vertex "near(items('GeometryItem')[1]['vertices'][0][::2], ($vx, $vz), 0.05)"
expect vertex "near(items('GeometryItem')[1]['vertices'][1][::2], ($sx, $sz), 0.05) and $moved"

# --- Space and a rectangle pick both rooms; copy, paste and delete ------------------------------------
key a
sleep 0.5
shot 07-before-rectangle
hand_drag 280 120 $((490 + five)) 500 20 space
shot 07-rectangle
view_still 07-before-rectangle 07-rectangle || fail "the view moved with the rectangle"
key ctrl c
key ctrl v
resave "$saved" pasted
expect pasted "len(items('GeometryItem')) == 4"
key Delete
resave "$saved" deleted-copies
expect deleted-copies "len(items('GeometryItem')) == 2 and $moved"
hand_drag 280 120 $((490 + five)) 500 20 space
key Delete
resave "$saved" deleted
expect deleted "len(items('GeometryItem')) == 0"

quit_editor

# --- the moved room reopened from the command line, its layer picked, and dragged -------------------
reopened="$work/projects/reopened.tsproj"
cp "$work/moved.tsproj" "$reopened"
export BEFORE_FILE="$work/moved.tsproj"
start_editor reopened "$reopened"
wait_for 08-reopened is_editor 120 || fail "the editor did not start with the project"
wait_until 60 grep -q "Loader::InflateProject() -> $reopened" "$work/editor-reopened.log" \
    || fail "the project named on the command line was not opened"
sleep 1
click 90 342    # the layer "Misc" in the Hierarchy
xdotool mousemove 640 500
key ctrl 2
xdotool mousemove 640 800; sleep 0.8
shot 08-layer-picked
# The room's yellow outline in the view, below the breadcrumb (which names "Misc" in yellow too).
read -r rx ry < <(plan yellow "$artifacts/08-layer-picked.png" 270 130 740 600 |
    awk 'NR == 1 { x0 = x1 = $1; y0 = y1 = $2 }
         { if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2 }
         END { if (NR) print int((x0 + x1) / 2), int((y0 + y1) / 2) }')
[ -n "${ry:-}" ] || fail "the reopened view shows no room (08-layer-picked)"
click "$rx" "$ry"
hand_drag "$rx" "$ry" $((rx + 120)) "$ry"
shot 09-reopened-dragged
resave "$reopened" reopened-moved
expect reopened-moved "(d := [(p[0] - q[0], p[2] - q[2]) for p, q in zip(items('GeometryItem')[0]['vertices'], before('GeometryItem')[0]['vertices'])]) and all(near(e, d[0], 0.01) for e in d) and math.hypot(*d[0]) > 1"
key ctrl z
resave "$reopened" reopened-undone
expect reopened-undone "all(near(p, q, 1e-6) for p, q in zip(items('GeometryItem')[0]['vertices'], before('GeometryItem')[0]['vertices']))"
quit_editor
echo "PASS: a drawn room dragged 5 m is saved there, undone and redone; a Ctrl-drag copy lands under the pointer; a corner drags alone; a Space rectangle picks rooms to copy, paste and delete; the view stays put; reopened, the room drags once its layer is picked, and one undo puts it back"
