#!/usr/bin/env bash
# Drawing a room in the running editor, as an author does it, on a virtual X server of its own:
# after signing in and File > New, the top view fills the window (Ctrl+2), "P" chooses the shape
# tool, four clicks place the corners and a click on the first corner closes the room; Ctrl+S
# saves the project, which then holds the room in the Misc layer: one polygon of four corners in
# the clicked order, the sides as long as the clicked pixel distances, at right angles.
#
# Usage: PlanDrawingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-plan-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-plan-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in plan
new_project
shape_tool_in_top_view
shot 03-shape-tool

# The corners, clockwise on screen from the top left, then the first one again.
click_corners "700 480" "920 480" "920 640" "700 640" "700 480"
shot 04-room

saved="$work/projects/room.tsproj"
save_project_as "$saved"
cp "$saved" "$artifacts/room.tsproj"
python3 - "$saved" <<'PY' || fail "the saved project does not hold the drawn room"
import json, math, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
rooms = [(layer["name"], item) for stage in value["stages"] for layer in stage["layers"]
         for item in layer.get("items", []) if item.get("type") == "GeometryItem"]
assert len(rooms) == 1, f"{len(rooms)} geometry items"
# The current layer of a new project is "3D Object"; the shape tool takes the shape layer nearest
# to it in the stage's order, "Misc".
layer, room = rooms[0]
assert layer == "Misc", f"the room went to {layer}"
rooms = [room]
v = rooms[0]["vertices"]
assert len(v) == 4, f"{len(v)} corners"
assert all(abs(p[1]) < 1e-9 for p in v), "corners off the ground"
sides = [(v[(i + 1) % 4][0] - v[i][0], v[(i + 1) % 4][2] - v[i][2]) for i in range(4)]
lengths = [math.hypot(*d) for d in sides]
# The clicked rectangle is 220 x 160 pixels: the plan keeps its proportions and right angles.
scale = lengths[0] / 220.0
for length, pixels in zip(lengths, (220, 160, 220, 160)):
    assert abs(length - pixels * scale) < 0.01 * length, f"sides {lengths}"
for i in range(4):
    a, b = sides[i], sides[(i + 1) % 4]
    assert abs(a[0] * b[0] + a[1] * b[1]) < 0.01 * lengths[i] * lengths[(i + 1) % 4], "angles"
# Clockwise on screen, seen from above with x east and z south: every turn is positive.
turn = sides[0][0] * sides[1][1] - sides[0][1] * sides[1][0]
assert turn > 0, "corner order"
PY
shot 05-saved
quit_editor
echo "PASS: a room drawn with the shape tool is saved with the clicked corners"
