#!/usr/bin/env bash
# North up in the top view, as a GIS author wants it, in the running editor on a virtual X server
# of its own: the top view of a new project follows the perspective view's turned yaw (a square
# drawn on the screen there lies askew to east and north); View > North Up (Shift+N)
# turns it north-up: the north arrow in its top right corner then points up, and a square clicked
# on the screen is saved with its sides running east-west and north-south, as long as each other.
#
# Usage: NorthUpEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-north-up-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-north-up-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
saved="$work/projects/north.tsproj"
# The square's sides (east-west and north-south) and their lengths, for the first geometry.
sides="[(q[0] - p[0], q[2] - p[2]) for p, q in zip(items('GeometryItem')[0]['vertices'], items('GeometryItem')[0]['vertices'][1:] + items('GeometryItem')[0]['vertices'][:1])]"
square="all(min(abs(dx), abs(dz)) < 0.01 * math.hypot(dx, dz) for dx, dz in $sides) and max(math.hypot(*s) for s in $sides) - min(math.hypot(*s) for s in $sides) < 0.02 * max(math.hypot(*s) for s in $sides)"
# The north arrow, 40 pixels in from the right and 72 down from the top of the top view (which
# fills the view area from 256, 64 to 1022, 750): bright along its shaft above the middle when
# it points up, dark beside the middle.
arrow_up() {
    local v
    read -r -d '' -a v < <(measures "$1" "mean 979 122 6 12" "mean 987 133 12 6") || true
    [ "${#v[@]}" -eq 2 ] && above "${v[0]}" "$(awk -v b="${v[1]}" 'BEGIN { print b + 0.15 }')"
}

sign_in north
new_project
save_project_as "$saved"
shape_tool_in_top_view
xdotool mousemove 640 650; sleep 0.5
shot 03-linked
corners=("500 300" "700 300" "700 500" "500 500")
click_corners "${corners[@]}" "500 300"
key a
resave "$saved" askew
expect askew "len(items('GeometryItem')) == 1 and not ($square)"

# --- north-up ---------------------------------------------------------------------------------------
xdotool mousemove 640 650; sleep 0.3
shot 04-before
key shift n
turned() { differs 04-before "$1" 300 150 600 400 2000; }
wait_for 04-north-up turned 20 || fail "Shift+N did not turn the top view"
xdotool mousemove 640 650; sleep 0.8
shot 04-north-up
arrow_up 04-north-up || fail "the north arrow of the north-up top view does not point up (04-north-up.png)"
key p
sleep 0.5
click_corners "${corners[@]}" "500 300"
key a
resave "$saved" north-up
expect north-up "len(items('GeometryItem')) >= 1"
# The newest room is the last geometry: check it as the first of a file of its own.
python3 - "$work/north-up.tsproj" <<'PY'
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
for stage in value["stages"]:
    for layer in stage["layers"]:
        rooms = [i for i in layer.get("items", []) if i.get("type") == "GeometryItem"]
        others = [i for i in layer.get("items", []) if i.get("type") != "GeometryItem"]
        layer["items"] = others + rooms[-1:]
json.dump(value, open(sys.argv[1], "w", encoding="utf-8"))
PY
expect north-up "$square"
# Up on the screen is north: the corner clicked first (top left) lies north of the last (bottom
# left), at the same easting.
expect north-up "items('GeometryItem')[0]['vertices'][0][2] < items('GeometryItem')[0]['vertices'][3][2]"

quit_editor
echo "PASS: after Shift+N the top view is north-up: its arrow points up and a square clicked on the screen runs east-north"
