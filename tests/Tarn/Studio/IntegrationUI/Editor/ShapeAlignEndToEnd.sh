#!/usr/bin/env bash
# Aligning shapes in the running editor, on a virtual X server of its own: after signing in and
# File > New, Ground is made the current layer and three rooms are drawn in the top view with the shape tool at different distances
# from the left; back in navigation they are selected (a click, then Shift+clicks), and the
# scene menu's Align > Left lines their left sides up. Ctrl+S saves the aligned rooms; Ctrl+Z
# and a save give them back where they were drawn, Ctrl+Y and a save aligned again.
#
# Usage: ShapeAlignEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-align-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-align-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in align
new_project
# The rooms go into Ground: its row in the Hierarchy (stage 110, Reference 143, Ground 176) makes
# it the current layer, which the shape tool keeps.
click 110 176
shape_tool_in_top_view

# One room, drawn clockwise from the top left.
click_corners "760 450" "860 450" "860 510" "760 510" "760 450"
shot 03-room

# Navigation; the room picked in the Hierarchy (its layer is open there), copied and pasted
# twice: each copy lies a random step beside it and becomes the selection.
key a
click 110 201
xdotool mousemove 640 640; sleep 0.5
shot 04-copied
key ctrl c
key ctrl v
sleep 0.5
key ctrl v
# The two copies' rows show below the room's before they are clicked: the third row of Ground
# changed and holds a room (a layer's row there, as after one copy, has its bin icon).
pasted() { differs 04-copied "$1" 0 238 250 26 150 && ! above "$(spread "$1" 162 243 30 16)" 0.02; }
wait_for 04-pasted pasted || fail "the pasted rooms show no rows in the Hierarchy"
# All three picked in the Hierarchy: a click on the first, Shift+clicks on the others.
click 110 201
for y in 226 251; do
    xdotool mousemove 110 "$y"; sleep 0.3
    xdotool keydown shift; sleep 0.1
    xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.1
    xdotool keyup shift; sleep 0.5
done
shot 04-selected

saved="$work/projects/rooms.tsproj"
save_project_as "$saved"
cp "$saved" "$work/drawn.tsproj"

# Ctrl+S on a saved project writes it again without asking; waits until the file changed. The
# keyboard goes back to the editor's window first: the closed file dialog held it last.
editor_window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
focus_editor() {
    [ -n "$editor_window" ] && xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
    sleep 0.3
}
save_again() {
    local before
    before="$(md5sum <"$saved")"
    focus_editor
    for _ in 1 2 3; do
        xdotool mousemove 640 640; sleep 0.3
        key ctrl s
        for _ in $(seq 40); do
            [ "$(md5sum <"$saved")" != "$before" ] && { sleep 0.2; cp "$saved" "$work/$1.tsproj"; return 0; }
            sleep 0.25
        done
    done
    cp "$saved" "$work/drawn.tsproj" "$artifacts/" 2>/dev/null || true
    fail "Ctrl+S did not write the project again ($1)"
}
# The scene menu opens where the right button is released; Align, then Left from its submenu.
# Each shows once the editor has drawn it, which a slow editor may take seconds to do.
menu_x=900 menu_y=300
focus_editor
shot 05-before-menu
xdotool mousemove "$menu_x" "$menu_y"; sleep 0.5
xdotool mousedown 3; sleep 0.25; xdotool mouseup 3
scene_menu() { differs 05-before-menu "$1" "$menu_x" "$menu_y" 150 250 2000; }
wait_for 05-scene-menu scene_menu || fail "the scene menu did not open"
# The pointer rests on the Align row until its submenu shows beside it, then moves along the row
# into the submenu, whose first entry is Left.
xdotool mousemove $((menu_x + 40)) $((menu_y + 67)); sleep 0.3
align_menu() { differs 05-scene-menu "$1" $((menu_x + 180)) $((menu_y + 40)) 60 90 200; }
wait_for 06-align-menu align_menu || fail "the Align submenu did not open"
xdotool mousemove $((menu_x + 170)) $((menu_y + 67)); sleep 0.3
click $((menu_x + 194)) $((menu_y + 60))
shot 07-aligned

# The rooms' vertices, in layer order, from a saved project.
check() {
    python3 - "$work/drawn.tsproj" "$work/$1.tsproj" "$1" <<'PY' || fail "the saved project after $1 is wrong"
import json, sys
def rooms(path):
    value = json.load(open(path, encoding="utf-8"))
    return [item["vertices"] for stage in value["stages"] for layer in stage["layers"]
            for item in layer.get("items", []) if item.get("type") == "GeometryItem"]
drawn, now, step = rooms(sys.argv[1]), rooms(sys.argv[2]), sys.argv[3]
assert len(drawn) == 3 and len(now) == 3, f"{len(drawn)} and {len(now)} rooms"
lefts = [min(p[0] for p in room) for room in drawn]
assert max(lefts) - min(lefts) > 0.01, "the pasted rooms lie on the drawn one"
if step == "undo":
    for a, b in zip(drawn, now):
        assert all(abs(p[k] - q[k]) < 1e-3 for p, q in zip(a, b) for k in range(3)), "undo left rooms moved"
else:
    for a, b in zip(drawn, now):
        dx = b[0][0] - a[0][0]
        assert all(abs(q[0] - p[0] - dx) < 1e-3 and abs(q[1] - p[1]) < 1e-6 and abs(q[2] - p[2]) < 1e-6
                   for p, q in zip(a, b)), "a room changed other than by a move along x"
        assert abs(min(q[0] for q in b) - min(lefts)) < 1e-3, f"{step}: not aligned to the leftmost side"
PY
}
save_again aligned
check aligned
focus_editor
key ctrl z
shot 08-undone
save_again undo
check undo
focus_editor
key ctrl y
shot 09-redone
save_again redo
check redo
cp "$work"/*.tsproj "$artifacts/"

quit_editor
echo "PASS: three rooms aligned left from the scene menu are saved aligned, undone and redone"
