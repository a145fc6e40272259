#!/usr/bin/env bash
# Measure Mode in the running editor, as an author measures on the plan, on a virtual X server of
# its own. A room drawn in the top view of a new project maps the view's pixels onto the ground;
# then G chooses Measure Mode and:
# - two clicked points: the status bar reads their distance and bearing (clockwise from north),
#   as the pixels clicked give them on the ground;
# - a third point and a click on the first close a polygon: the status bar reads its area and
#   perimeter;
# - nothing was made: the saved project holds the room alone.
#
# Usage: MeasureEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-measure-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-measure-artifacts
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/EndToEndSupport.sh"

# Whether the status bar reads a measure near the value: name word value tolerance.
reads() {
    local text
    text="$(status_bar_text "$1")"
    python3 - "$text" "$2" "$3" "$4" <<'PY'
import re, sys
text, word, value, tolerance = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
found = re.search(word + r"[^0-9]*([0-9]+\.[0-9]+)", text)
sys.exit(0 if found and abs(float(found.group(1)) - value) <= tolerance else 1)
PY
}
# What the clicked pixels measure on the ground, by the room: "distance bearing area perimeter".
expected() {
    python3 - "$here" "$@" <<'PY'
import math, sys
sys.path.insert(0, sys.argv[1])
import EndToEndPlan as plan
ground, _ = plan.affine()
points = [ground(*(float(v) for v in p.split())) for p in sys.argv[2:]]
# (x, z) on the ground: east x, north -z.
(ax, az), (bx, bz) = points[0], points[1]
distance = math.hypot(bx - ax, bz - az)
bearing = math.degrees(math.atan2(bx - ax, az - bz)) % 360.0
twice = sum(points[i][0] * -points[(i + 1) % 3][1] - points[(i + 1) % 3][0] * -points[i][1]
            for i in range(3))
perimeter = sum(math.hypot(points[(i + 1) % 3][0] - points[i][0],
                           points[(i + 1) % 3][1] - points[i][1]) for i in range(3))
print(f"{distance:.4f} {bearing:.4f} {abs(twice) / 2:.4f} {perimeter:.4f}")
PY
}

sign_in measure
new_project
draw_reference_room
saved="$work/projects/measure.tsproj"
save_project_as "$saved"
cp "$saved" "$work/room.tsproj"
export ROOM_FILE="$work/room.tsproj"
read -r distance bearing area perimeter <<<"$(expected "600 420" "780 330" "780 520")"
echo "expected: distance $distance bearing $bearing area $area perimeter $perimeter" >&2

xdotool mousemove 640 500; sleep 0.3
key g
shot 03-measure-mode
click_corners "600 420" "780 330"
# The pointer off the view: the status bar reads what the two clicks measure.
xdotool mousemove 1100 600; sleep 0.6
two_read() { reads "$1" Distance "$distance" 0.011 && reads "$1" Bearing "$bearing" 0.011; }
wait_for 04-two-points two_read 10 || fail "the status bar does not read the distance and bearing of the two clicked points"

click_corners "780 520" "600 420"
xdotool mousemove 1100 600; sleep 0.6
polygon_read() { reads "$1" Area "$area" 0.011 && reads "$1" Perimeter "$perimeter" 0.011; }
wait_for 05-polygon polygon_read 10 || fail "the status bar does not read the area and perimeter of the clicked polygon"

xdotool mousemove 640 500; sleep 0.3
key Escape
save_from_menu "$work/editor-measure.log"
python3 - "$saved" <<'PY' || fail "measuring made items"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
items = [item for stage in value["stages"] for layer in stage["layers"]
         for item in layer.get("items", [])]
sys.exit(0 if len(items) == 1 else 1)
PY
quit_editor
echo "PASS: Measure Mode reads the distance and bearing of two clicks and the area and perimeter of a polygon, and makes nothing"
