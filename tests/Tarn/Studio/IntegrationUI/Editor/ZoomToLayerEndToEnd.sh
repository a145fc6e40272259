#!/usr/bin/env bash
# View > Zoom to Layer in the running editor, as an author uses it, on a virtual X server of its
# own. A room drawn in the top view of a new project is saved; the saved file is put into UTM zone
# 33 N with the room (layer Misc) moved to E 500,000 N 4,000,000 and a copy of it left near the
# origin in layer Block, so that the stage opens framed halfway between them, over empty ground.
# Opened again in the top view:
# - with Misc picked in the Hierarchy, Shift+L brings the room into view, and the status bar reads
#   coordinates within a few metres of it; the perspective view (Ctrl+1) shows it too;
# - with Block picked, View > Zoom to Layer brings the copy near the origin into view;
# - with the empty layer Sector picked, Shift+L leaves the view as it is and a toast says why.
#
# Usage: ZoomToLayerEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-zoom-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-zoom-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/EndToEndSupport.sh"

# The view area (right of the Hierarchy, above the Message panel).
view_area="270 70 740 670"
# The share (0-1) of the view's pixels in a layer's fill colour, yellow (Misc) or pink (Block):
# name colour.
fill_share() {
    local rule x y w h
    case "$2" in
        yellow) rule='r>0.25 && g>0.25 && b<0.6*g' ;;
        pink) rule='r>0.3 && b>0.3 && r-g>0.03 && b-g>0.03' ;;
    esac
    read -r x y w h <<<"$view_area"
    "$magick" "$artifacts/$1.png" -crop "${w}x${h}+${x}+${y}" +repage -scale 25% \
        -fx "$rule ? 1 : 0" -colorspace Gray -format '%[fx:mean]' info:
}
# Whether the status bar of a screenshot reads E and N within a few metres of the given ones:
# name east north.
status_near() {
    local text
    text="$(status_bar_text "$1" 620)"
    python3 - "$text" "$2" "$3" <<'PY'
import re, sys
text, east, north = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
# The reading may take a decimal point for a comma and a gap for a dash; the places read here are
# far east and north of the origin, so no minus sign is looked for.
text = text.replace(",", ".")
found = re.search(r"E[^0-9]*([0-9]+(?:\.[0-9]+)?)[^0-9N]*N[^0-9]*([0-9]+(?:\.[0-9]+)?)", text)
sys.exit(0 if found and abs(float(found.group(1)) - east) < 20
         and abs(float(found.group(2)) - north) < 20 else 1)
PY
}
# Picks a layer by clicking its row's name in the Hierarchy: y.
pick_layer() { click 92 "$1"; xdotool mousemove 640 400; sleep 0.5; }

sign_in zoom
new_project
shape_tool_in_top_view
click_corners "560 420" "760 420" "760 560" "560 560" "560 420"
key a
shot 03-room
drawn="$work/projects/drawn.tsproj"
save_project_as "$drawn"
quit_editor

far="$work/projects/far.tsproj"
corner="$(python3 - "$drawn" "$far" <<'PY'

import base64, copy, json, os, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
value["crs"] = {"code": "EPSG:32633", "type": 0, "offset": [0.0, 0.0, 0.0]}
layers = {layer["name"]: layer for stage in value["stages"] for layer in stage["layers"]}
rooms = [item for item in layers["Misc"].get("items", []) if item.get("type") == "GeometryItem"]
assert len(rooms) == 1, f"{len(rooms)} rooms"
room = rooms[0]
near = copy.deepcopy(room)
def ids(node):
    if isinstance(node, dict):
        if isinstance(node.get("id"), int):
            yield node["id"]
        for child in node.values():
            yield from ids(child)
    elif isinstance(node, list):
        for child in node:
            yield from ids(child)
near["id"] = max(ids(value)) + 1
near["uuid"] = base64.b64encode(os.urandom(16)).decode()
layers["Block"]["items"] = [near]
room["vertices"] = [[x + 500000.0, y, z - 4000000.0] for x, y, z in room["vertices"]]
json.dump(value, open(sys.argv[2], "w", encoding="utf-8"), indent=1)
# Where the far room lies: its first corner's east and north.
x, _, z = room["vertices"][0]
print(f"{x:.2f} {-z:.2f}")
PY
)" || fail "the saved room could not be moved"
read -r far_east far_north <<<"$corner"
cp "$far" "$artifacts/far.tsproj"

start_editor far "$far"
wait_for 04-editor is_editor 120 || fail "the editor did not come up with the moved project"
xdotool mousemove 640 400
key ctrl 2
top_view() { above "$(mean "$1" 300 150 300 120)" 0.2; }
wait_for 05-top-view top_view 30 || fail "Ctrl+2 did not show the top view"
sleep 1
shot 06-halfway
above "$(fill_share 06-halfway yellow)" 0.002 && fail "the far room shows before any zoom"
above "$(fill_share 06-halfway pink)" 0.002 && fail "the room near the origin shows before any zoom"

# --- Misc picked, Shift+L: the far room in view, the status bar near it ---------------------
pick_layer 342
shot 07-misc-picked
above "$(fill_share 07-misc-picked yellow)" 0.002 && fail "picking the layer moved the view"
key shift l
far_shown() { above "$(fill_share "$1" yellow)" 0.05; }
wait_for 08-zoomed far_shown 30 || fail "Shift+L did not bring the far layer's room into view"
xdotool mousemove 650 400; sleep 0.3
xdotool mousemove 640 400; sleep 0.8
shot 09-pointer
status_near 09-pointer "$far_east" "$far_north" ||
    fail "the status bar does not read coordinates near E $far_east N $far_north"
key ctrl 1
persp_shown() { above "$(fill_share "$1" yellow)" 0.02; }
wait_for 10-perspective persp_shown 30 || fail "the perspective view does not show the framed room"
key ctrl 2
wait_for 11-top-again far_shown 30 || fail "the top view lost the framed room"

# --- Block picked, View > Zoom to Layer: the room near the origin ----------------------------
pick_layer 210
open_menu 205 || fail "the View menu did not open"
shot 12-view-menu
click 222 362 # Zoom to Layer
near_shown() { above "$(fill_share "$1" pink)" 0.05; }
wait_for 13-zoomed-near near_shown 30 || fail "View > Zoom to Layer did not bring Block's room into view"
above "$(fill_share 13-zoomed-near yellow)" 0.002 && fail "the far room still shows after zooming to Block"

# --- the empty layer Sector: the view stays, a toast says why -----------------------------------
pick_layer 267
# The view at rest after the zoom to Block (a slow editor may still be framing it).
wait_still 14-sector-picked $view_area || fail "the view did not come to rest after zooming to Block"
key shift l
# The toasts show above the status bar's right end.
told() {
    "$magick" "$artifacts/$1.png" -crop 400x90+880+920 +repage -colorspace Gray -negate \
        -resize 300% "$work/toast.png"
    tesseract "$work/toast.png" - --psm 6 2>/dev/null | grep -q "Nothing to Zoom To"
}
wait_for 15-empty-layer told 10 || fail "no toast says that the empty layer has nothing to zoom to"
# Still where it was a moment after the toast, when a zoom would have moved it.
sleep 1
shot 16-empty-layer
alike 14-sector-picked 16-empty-layer $view_area 200 || fail "zooming to an empty layer moved the view"

quit_editor_discarding
echo "PASS: Zoom to Layer frames a layer far from the origin, and leaves the view for an empty one"
