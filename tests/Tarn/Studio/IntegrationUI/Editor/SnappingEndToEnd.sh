#!/usr/bin/env bash
# Snapping in the running editor, as an author draws, on a virtual X server of its own. A room
# drawn in the top view of a new project is saved; then, with the shape tool:
# - the pointer a few pixels beside the middle of the room's bottom edge: the status bar names
#   the midpoint before any click, and a room drawn from there starts exactly on that midpoint
#   (the saved file holds the middle of the edge's two corners, to the last digit);
# - F3 turns snapping off (the status bar's switch goes dark): a room drawn from the same pixel
#   starts where the pointer was, a few pixels off the midpoint;
# - a click on the status bar's switch turns it on again: the status bar names a target again,
#   now the second room's first corner standing on the midpoint (a vertex ranks first).
#
# Usage: SnappingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-snap-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-snap-artifacts
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/EndToEndSupport.sh"

# Whether the status bar names a snap target (the pattern given, any by default): name [pattern].
names_target() {
    local text
    text="$(status_bar_text "$1" 700)"
    grep -qi "snap *: *${2:-[a-z]}" <<<"$text"
}
names_midpoint() { names_target "$1" midpoint; }
names_vertex() { names_target "$1" vertex; }
# The pointer brought in to rest 4 pixels right of and 4 below the middle of the room's bottom
# edge, which runs from (460, 260) to (300, 260) on the screen.
beside_midpoint() {
    xdotool mousemove 390 270; sleep 0.4
    xdotool mousemove 384 264; sleep 0.8
}
# Where the first corner of the room drawn last lies against the middle of the first room's
# bottom edge: exactly on it ("on"), or where the pointer was, a few pixels off it ("off"): name
# of the saved copy, the rooms it holds, on or off.
first_corner() {
    python3 - "$work/$1.tsproj" "$2" "$3" "$here" <<'PY'
import math, sys
sys.path.insert(0, sys.argv[4])
import EndToEndPlan as plan
rooms = [item["vertices"] for item in plan.items_of(plan.load(sys.argv[1]), "GeometryItem")]
assert len(rooms) == int(sys.argv[2]), f"{len(rooms)} rooms"
a, b = rooms[0][2], rooms[0][3]
middle = [(a[i] + b[i]) / 2 for i in range(3)]
first = rooms[-1][0]
print("first corner", first, "midpoint", middle, file=sys.stderr)
if sys.argv[3] == "on":
    assert first == middle, f"{first} is not {middle}"
else:
    ground, metres = plan.affine()
    x, z = ground(384, 264)
    assert first != middle, "it snapped"
    # Within a pixel and a half of the pixel clicked, and about 5.7 pixels off the middle.
    assert math.hypot(first[0] - x, first[2] - z) < 1.5 * metres, "not under the pointer"
    assert math.hypot(first[0] - middle[0], first[2] - middle[2]) > 4 * metres, "near the middle"
PY
}
# The snapping switch at the status bar's right end: lit or dimmed.
switch_brightness() { mean "$1" 1248 998 22 22; }

sign_in snap
new_project
draw_reference_room
saved="$work/projects/snap.tsproj"
save_project_as "$saved"
cp "$saved" "$work/room.tsproj"
export ROOM_FILE="$work/room.tsproj"

shape_tool_in_top_view
beside_midpoint
wait_for 03-over-midpoint names_midpoint 20 || fail "the status bar does not name the midpoint under the pointer"
on="$(switch_brightness 03-over-midpoint)"
click_corners "384 264" "520 330" "380 420" "384 264"
shot 04-snapped-room
resave "$saved" snapped

first_corner snapped 2 on || fail "the room drawn with snapping on does not start on the edge's midpoint"

# --- F3: snapping off; the same pixel gives the pointer's own point -------------------------
xdotool mousemove 640 500; sleep 0.3
key F3
dimmed() { above "$on" "$(awk -v b="$(switch_brightness "$1")" 'BEGIN { print b + 0.03 }')"; }
wait_for 05-snapping-off dimmed 20 || fail "F3 did not turn the status bar's snapping switch off"
beside_midpoint
shot 06-off-over-midpoint
names_target 06-off-over-midpoint && fail "the status bar names a snap target with snapping off"
click_corners "384 264" "600 280" "560 420" "384 264"
shot 07-unsnapped-room
resave "$saved" unsnapped
first_corner unsnapped 3 off || fail "the room drawn with snapping off does not start where the pointer was"

# --- the status bar's switch turns it on again ---------------------------------------------
click 1259 1009
beside_midpoint
wait_for 08-snapping-on-again names_vertex 20 || fail "the status bar's switch did not turn snapping on again"
quit_editor_discarding
echo "PASS: snapping lands on an edge's midpoint, F3 turns it off and the status bar's switch on"
