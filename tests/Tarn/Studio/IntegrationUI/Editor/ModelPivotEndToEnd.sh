#!/usr/bin/env bash
# A model whose geometry lies away from its own origin, as an author places and turns it in the
# running editor on a virtual X server of its own, in the top view: a GLB of a house spanning
# x 10..14, z 5..8 of its file is dropped from the asset browser (its box lands under the
# pointer); the gizmo's turn handle (E), dragged a quarter round its ring with Ctrl held, turns it
# about 90 degrees about its box centre, which stays within 1 cm of where it was dropped; with the
# gizmo off (Q) the model drags by its body, 100 pixels aside, turning no further, the view still.
#
# Usage: ModelPivotEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-model-pivot-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-model-pivot-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
site="$work/projects/site"
mkdir -p "$site"
saved="$site/site.tsproj"
view_still() { alike "$1" "$2" 850 600 150 120 60; }

# The house: a blue, unlit box 4 m by 3 m and 3 m high whose corners lie at x 10..14, z 5..8.
write_red_box_glb "$site/house.glb" 10 14 0 3 5 8 0.2,0.4,0.9
centre="12 1.5 6.5" # the box centre in the model's own frame

sign_in pivot
new_project
save_project_as "$saved"
draw_reference_room
resave "$saved" drawn
export ROOM_FILE="$work/drawn.tsproj"
key backslash

# --- the house dropped from the asset browser ----------------------------------------------------
import_model "$site/house.glb"
drag_asset 693 852 620 520
resave "$saved" dropped
expect dropped "len(items('ModelItem')) == 1"
read -r gx gz < <(plan ground - "620 520")
box="placed(items('ModelItem')[0], ($(tr ' ' ',' <<<"$centre")))"
expect dropped "math.hypot($box[0] - $gx, $box[2] - $gz) < 0.5"
read -r bx by < <(plan pixel "$work/dropped.tsproj" ModelItem $centre)

# --- a quarter turn by the gizmo's ring, about the box centre -------------------------------------
key q
xdotool mousemove 640 650; sleep 0.8
shot 03-none
key e
xdotool mousemove 640 650; sleep 0.8
shot 03-handle
# The ring that faces the view (white) lies around the box centre, where the gizmo is drawn.
read -r hx hy < <(plan white "$artifacts/03-handle.png" "$artifacts/03-none.png" "$bx" "$by" 25 120) \
    || fail "no ring of the turn handle shows around the box centre"
# The hand goes a quarter round the ring in 20 steps, Ctrl held (it keeps the view still).
mapfile -t arc < <(python3 -c "
import math
cx, cy, x, y = $bx, $by, $hx, $hy
# The ring's line, a little inside its outermost white pixel.
r, a = math.hypot(x - cx, y - cy) - 2, math.atan2(y - cy, x - cx)
print('%d %d' % (round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
for s in range(1, 21):
    t = a - math.pi / 2 * s / 20
    print('%d %d' % (round(cx + r * math.cos(t)), round(cy + r * math.sin(t))))
")
read -r hx hy <<<"${arc[0]}"
arc=("${arc[@]:1}")
xdotool mousemove $((hx + 4)) $((hy + 3)); sleep 0.3
xdotool mousemove "$hx" "$hy"; sleep 0.4
xdotool keydown ctrl; sleep 0.3
xdotool mousedown 1; sleep 0.3
for p in "${arc[@]}"; do xdotool mousemove $p; sleep 0.05; done
sleep 0.5; xdotool mouseup 1; sleep 0.4; xdotool keyup ctrl; sleep 0.5
shot 03-turned
view_still 03-handle 03-turned || fail "the view moved with the gizmo's turn"
resave "$saved" turned
export BEFORE_FILE="$work/dropped.tsproj"
model="columns(items('ModelItem')[0])"
was="columns(before('ModelItem')[0])"
expect turned "75 < turned($model, $was) < 105"
expect turned "near($box, placed(before('ModelItem')[0], ($(tr ' ' ',' <<<"$centre"))), 0.01)"

# --- the gizmo off, the house dragged by its body -------------------------------------------------
key q
click "$bx" "$by"
xdotool mousemove 640 650; sleep 0.5
shot 04-before-drag
hand_drag "$bx" "$by" $((bx + 100)) $((by + 60))
shot 04-dragged
view_still 04-before-drag 04-dragged || fail "the view moved with the dragged house"
resave "$saved" dragged
export BEFORE_FILE="$work/turned.tsproj"
read -r ax az < <(plan ground - "$bx $by")
read -r tx tz < <(plan ground - "$((bx + 100)) $((by + 60))")
expect dragged "turned($model, $was) < 0.1"
expect dragged "near([$box[0] - placed(before('ModelItem')[0], ($(tr ' ' ',' <<<"$centre")))[0], $box[2] - placed(before('ModelItem')[0], ($(tr ' ' ',' <<<"$centre")))[2]], [$tx - $ax, $tz - $az], 0.15)"

quit_editor
echo "PASS: an off-centre model turns about its box centre (kept within 1 cm) and drags by its body in the top view"
