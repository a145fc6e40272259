#!/usr/bin/env bash
# Placing POIs, route nodes and models as a new user does it in the running editor, on a virtual
# X server of its own, in the top view of a new project saved in a folder of its own, with drags
# of twenty motion steps and the layer lock off (\):
# - a POI and a route node, each picked with a click and dragged, are saved where they were let go;
# - a coordinate typed into the POI's Coordinate row (Editable panel) as east, north and height
#   puts it there, the row reads it back so, and Ctrl+Z
#   back where it was dragged;
# - a model dropped from the asset browser is moved, turned (with Ctrl held) and scaled by the
#   gizmo's handles (W, E, R): the saved transform changes as each handle says and only so (the
#   turn and the scale keep the centre of the model's box where it was).
# The view stays where it is through every drag. A room drawn first tells where the pixels of the
# top view lie on the ground.
#
# Usage: ObjectEditingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-objects-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-objects-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/EndToEndSupport.sh"
plan() { python3 "$here/EndToEndPlan.py" "$@"; }
site="$work/projects/site"
mkdir -p "$site"
saved="$site/site.tsproj"
write_triangle_glb "$site/triangle.glb"
expect() { plan check "$work/$1.tsproj" "$2" || fail "after $1: $2"; }
view_still() { alike "$1" "$2" 850 600 150 120 60; }

sign_in objects
new_project
save_project_as "$saved"
shape_tool_in_top_view
corners=("300 150" "460 150" "460 260" "300 260")
click_corners "${corners[@]}" "300 150"
export ROOM_PIXELS="${corners[0]};${corners[1]};${corners[2]}"
key a
resave "$saved" drawn
export ROOM_FILE="$work/drawn.tsproj"
# Picks reach every layer, not only the current one.
key backslash

# --- a POI and a route node, placed and dragged --------------------------------------------------
key t
sleep 0.5
click 400 500
key a
key n
sleep 0.5
click 700 500
key Return
key a
resave "$saved" placed
read -r px pz < <(plan ground - "400 500")
read -r nx nz < <(plan ground - "700 500")
poi="items('POIItem')[0]['center'][::2]"
node="items('GraphNodeItem')[0]['position'][::2]"
expect placed "len(items('POIItem')) == 1 and near($poi, ($px, $pz), 0.1)"
expect placed "len(items('GraphNodeItem')) == 1 and near($node, ($nx, $nz), 0.1)"

click 400 500
xdotool mousemove 640 500; sleep 0.5
shot 03-before-poi
hand_drag 400 500 520 420
shot 03-poi
view_still 03-before-poi 03-poi || fail "the view moved with the dragged POI"
click 700 500
hand_drag 700 500 800 580
shot 04-node
view_still 03-poi 04-node || fail "the view moved with the dragged route node"
resave "$saved" dragged
read -r px pz < <(plan ground - "520 420")
read -r nx nz < <(plan ground - "800 580")
expect dragged "near($poi, ($px, $pz), 0.1) and near($node, ($nx, $nz), 0.1)"

# --- a coordinate typed into the POI's Coordinate row ------------------------------------------------
click 520 420
xdotool mousemove 640 500; sleep 0.5
shot 05-picked
# The row below the identity fields reads where the POI stands: text, not a blank field.
above "$(spread 05-picked 1060 184 200 18)" 0.05 || fail "the POI's Coordinate row shows no text"
# The row reads and takes east, north and height, as the status bar says them: E 3 N 4 typed
# there puts the POI 3 m east and 4 m north of the origin (the scene's z points south), and the
# row then reads 3 and 4 (its text copied out with Ctrl+C).
click 1150 193
type_text "[ 3, 4, 0 ]"
key Return
resave "$saved" typed
expect typed "near(items('POIItem')[0]['center'], (3, 0, -4), 1e-4)"
click 1150 193
key ctrl c
row="$(python3 -c 'import tkinter; t = tkinter.Tk(); t.withdraw(); print(t.clipboard_get())' 2>/dev/null || true)"
key Escape
[ "$row" = "[ 3.000000, 4.000000, 0.000000 ]" ] || fail "the Coordinate row of the POI at E 3 N 4 reads '$row'"
key ctrl z
resave "$saved" typed-undone
expect typed-undone "near($poi, ($px, $pz), 0.1)"

# --- a model from the asset browser, moved, turned and scaled by the gizmo --------------------------
import_model "$site/triangle.glb"
# Dropped where its handles stay clear of the places the pointer rests at (640, 500 after a save,
# 900, 650 before each handle): the model lands centred on the pointer, its gizmo at its box
# centre.
drag_asset 693 852 600 540
resave "$saved" dropped
expect dropped "len(items('ModelItem')) == 1"
read -r mx my < <(plan pixel "$work/dropped.tsproj" ModelItem)
# Each handle: the operation's key, then a drag (a key held, if given) from the red handle that
# came with it around the model (the x axis's), 50 pixels along it or, for a ring, across it; the saved transform is compared with the
# one before: moved along x alone; turned in place; stretched along x in place.
model="columns(items('ModelItem')[0])"
was="columns(before('ModelItem')[0])"
gizmo() {
    local name="$1" operation="$2" reach="$3" across="$4" held="${5:-}" hx hy
    key q
    xdotool mousemove 900 650; sleep 0.8
    shot "07-$name-none"
    key "$operation"
    xdotool mousemove 900 650; sleep 0.8
    shot "07-$name-handle"
    # The x axis's handle: red, or yellow when the gizmo shows it highlighted.
    read -r hx hy < <(plan handle "$artifacts/07-$name-handle.png" "$artifacts/07-$name-none.png" \
                               "$mx" "$my" 25 120) \
        || fail "no red handle of the gizmo ($operation) shows around the model"
    local ax=$((mx + (hx - mx) * reach / 100)) ay=$((my + (hy - my) * reach / 100))
    local length
    length="$(python3 -c "import math; print(max(1, round(math.hypot($hx - $mx, $hy - $my))))")"
    local ux=$(((hx - mx) * 50 / length)) uy=$(((hy - my) * 50 / length))
    [ "$across" = across ] && read -r ux uy <<<"$((-uy)) $ux"
    hand_drag "$ax" "$ay" $((ax + ux)) $((ay + uy)) 20 "$held"
    shot "07-$name"
    view_still "07-$name-handle" "07-$name" || fail "the view moved with the gizmo ($operation)"
    resave "$saved" "$name"
}
export BEFORE_FILE="$work/dropped.tsproj"
gizmo moved w 85 along
expect moved "$model[3][0] - $was[3][0] > 0.5 and abs($model[3][2] - $was[3][2]) < 0.05"
expect moved "turned($model, $was) < 0.1 and abs(math.hypot(*$model[0][:3]) - 1) < 1e-3"
export BEFORE_FILE="$work/moved.tsproj"
# With Ctrl held, which turns the view when it drags the ground.
gizmo turned e 100 across ctrl
# The triangle turns and scales about the centre of its box, (0.5, 0, 0.5) of its own frame.
box="placed(items('ModelItem')[0], (0.5, 0, 0.5))"
box_was="placed(before('ModelItem')[0], (0.5, 0, 0.5))"
expect turned "turned($model, $was) > 5 and near($box, $box_was, 1e-3)"
expect turned "all(abs(math.hypot(*$model[i][:3]) - 1) < 1e-3 for i in range(3))"
export BEFORE_FILE="$work/turned.tsproj"
gizmo scaled r 90 along
expect scaled "near($box, $box_was, 1e-3)"
expect scaled "max(math.hypot(*$model[i][:3]) / math.hypot(*$was[i][:3]) for i in range(3)) > 1.1"

quit_editor
echo "PASS: a POI and a route node dragged, and a coordinate typed for the POI, are saved where they were put; the gizmo moves, turns and scales a model; the view stays put"
