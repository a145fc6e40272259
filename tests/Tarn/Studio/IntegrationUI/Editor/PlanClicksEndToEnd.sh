#!/usr/bin/env bash
# Clicks and drags as hands make them, in the running editor on a virtual X server of its own, in
# the top view of a new project:
# - a click whose pointer wobbles 1 to 3 pixels between press and release, on a selected room and
#   on a selected POI, with Ctrl held or not, is a click: Ctrl+Z afterwards undoes the drag made
#   before them (so they recorded nothing), and the saved room and POI lie where they were drawn,
#   with no copy beside them;
# - a Ctrl-drag whose Ctrl and button are let go in one xdotool call leaves a copy;
# - a Space rectangle let go together with Space selects the rooms under it (Delete removes them).
#
# Usage: PlanClicksEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-clicks-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-clicks-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
saved="$work/projects/clicks.tsproj"

# A click as a hand makes it when it is not quite still: the button goes down, the pointer drifts
# by the given pixels in two small steps, and the button comes up a tenth of a second after the
# press. A key given is held from before the press until after the release: x y dx dy [key].
wobble_click() {
    local x="$1" y="$2" dx="$3" dy="$4" held="${5:-}"
    xdotool mousemove "$x" "$y"; sleep 0.3
    [ -n "$held" ] && { xdotool keydown "$held"; sleep 0.2; }
    xdotool mousedown 1; sleep 0.04
    xdotool mousemove $((x + dx / 2)) $((y + dy / 2)); sleep 0.03
    xdotool mousemove $((x + dx)) $((y + dy)); sleep 0.03
    xdotool mouseup 1; sleep 0.2
    [ -n "$held" ] && xdotool keyup "$held"
    sleep 0.4
}

# A drag whose key and button are let go in one call, as a hand lets go of both at once:
# x1 y1 x2 y2 key.
drag_letting_go_together() {
    xdotool mousemove $(($1 + 4)) $(($2 + 3)); sleep 0.3
    xdotool mousemove "$1" "$2"; sleep 0.4
    xdotool keydown "$5"; sleep 0.3
    xdotool mousedown 1; sleep 0.3
    for ((s = 1; s <= 20; s++)); do
        xdotool mousemove $(($1 + ($3 - $1) * s / 20)) $(($2 + ($4 - $2) * s / 20))
        sleep 0.05
    done
    sleep 0.5
    xdotool mouseup 1 keyup "$5"
    sleep 0.8
}

sign_in clicks
new_project
save_project_as "$saved"
draw_reference_room
# Picks reach every layer, not only the current one.
key backslash
key t
sleep 0.5
click 600 450
key a
resave "$saved" drawn
export ROOM_FILE="$work/drawn.tsproj"
expect drawn "len(items('GeometryItem')) == 1 and len(items('POIItem')) == 1"
read -r px pz < <(plan ground - "600 450")
expect drawn "near(items('POIItem')[0]['center'][::2], ($px, $pz), 0.1)"

# --- a drag that is one history entry, then wobbling clicks that are none -------------------------
click 380 205
hand_drag 380 205 380 345
resave "$saved" dragged
expect dragged "not near(items('GeometryItem')[0]['vertices'][0], drawn('GeometryItem')[0]['vertices'][0], 0.5)"
shot 03-before-wobbles
wobble_click 380 345 1 0
wobble_click 382 347 2 1
wobble_click 380 345 3 0 ctrl
wobble_click 381 344 0 2 ctrl
click 600 450
wobble_click 600 450 1 1
wobble_click 601 450 3 0
wobble_click 600 451 2 2 ctrl
xdotool mousemove 640 700; sleep 0.5
shot 03-after-wobbles
# The drag before them is the latest entry: Ctrl+Z puts the room back where it was drawn.
key ctrl z
resave "$saved" undone
expect undone "len(items('GeometryItem')) == 1 and len(items('POIItem')) == 1"
expect undone "all(near(p, q, 1e-6) for p, q in zip(items('GeometryItem')[0]['vertices'], drawn('GeometryItem')[0]['vertices']))"
expect undone "near(items('POIItem')[0]['center'], drawn('POIItem')[0]['center'], 1e-6)"

# --- Ctrl and the button let go together: the drag clones --------------------------------------------
click 380 205
drag_letting_go_together 380 205 380 345 ctrl
resave "$saved" cloned
read -r cx cz < <(plan ground - "300 290")
expect cloned "len(items('GeometryItem')) == 2"
expect cloned "all(near(p, q, 1e-6) for p, q in zip(items('GeometryItem')[0]['vertices'], drawn('GeometryItem')[0]['vertices']))"
expect cloned "near(items('GeometryItem')[1]['vertices'][0][::2], ($cx, $cz), 0.1)"

# --- Space and the button let go together: the rectangle selects both rooms ---------------------------
click 900 700
drag_letting_go_together 280 120 480 420 space
key Delete
resave "$saved" deleted
expect deleted "len(items('GeometryItem')) == 0 and len(items('POIItem')) == 1"

quit_editor
echo "PASS: wobbling clicks on a selected room and POI record and move nothing; Ctrl and Space let go with the button still clone and select"
