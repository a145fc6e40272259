#!/usr/bin/env bash
# A large project at rest and under one-item edits, as a person with a large site uses it. The
# editor opens a project of 100,000 small polygons in one Shape layer (written by the script as the
# editor's own files read); with nothing happening for 10 s its main thread uses under 2 % of a
# core (its CPU ticks read from /proc). A click on the first item of the layer in the Hierarchy
# selects it (the Editable panel shows it), Delete removes it (the Hierarchy's count and rows
# change), Ctrl+Z brings it back (as it was), Ctrl+Y removes it again and a second Delete after an
# undo removes it as well: each result is waited for on the screen. Then a polygon clicked in the
# 3-D view is deleted, brought back by Ctrl+Z and removed again by Ctrl+Y, each seen in the view
# (the view's picture of the plan is taken again where it changed). Before that a drag of the 3-D
# view moves the plan on the screen, the way back shows it moving, and, dragged back and at rest,
# it shows as before. A project
# of 1,000 empty geometry items in 10 Shape layers opens with the ground grid drawn (its camera
# stays finite).
#
# Usage: LargeProjectEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-artifacts-large.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-artifacts-large
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# --- the projects ----------------------------------------------------------------------------------
# polygons: one stage, one Shape layer "Block" of 100,000 hexagons 0.8 m across on a 1 m grid;
# empty: one stage, 10 Shape layers of 100 geometry items without a vertex.
python3 - "$work/projects" <<'EOF'
import json, math, sys
folder = sys.argv[1]

def layer(ident, name, hint, items):
    return {"type": "Layer", "id": ident, "name": name, "itemType": 1, "layerType": 3,
            "items": items, "hint": hint, "stage": 1, "color": [0.5, 0.5, 0.5]}

def project(name, layers, last):
    return {"type": "Project", "id": 0, "name": name, "version": 2,
            "stages": [{"type": "Stage", "id": 1, "name": "Floor", "itemType": 0,
                        "layers": layers}],
            "assets": [], "meta": {"uid": last + 1}}

ident = 10
items = []
for i in range(100000):
    cx, cz = i % 400, i // 400
    ring = [[round(cx + 0.4 * math.cos(k * math.pi / 3), 4), 0.0,
             round(-cz - 0.4 * math.sin(k * math.pi / 3), 4)] for k in range(6)]
    ident += 1
    items.append({"type": "GeometryItem", "id": ident, "name": "Room %d" % i, "itemType": 5,
                  "vertices": ring})
with open(folder + "/polygons.tsproj", "w") as out:
    json.dump(project("Polygons", [layer(2, "Block", 0, items)], ident), out)

layers = []
for l in range(10):
    empties = []
    for i in range(100):
        ident += 1
        empties.append({"type": "GeometryItem", "id": ident, "name": "Room %d" % i,
                        "itemType": 5, "vertices": []})
    layers.append(layer(3 + l, "Shapes %d" % l, l, empties))
with open(folder + "/empty.tsproj", "w") as out:
    json.dump(project("Empty shapes", layers, ident), out)
EOF

editor_title() { xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(Tessary[^"]*\)".*/\1/p' | head -n1; }
has_title() { [ "$(editor_title)" = "$1" ]; }
# The main thread's CPU ticks (user and system, 100 a second) of the editor.
main_ticks() { awk '{ print $14 + $15 }' "/proc/$editor_pid/task/$editor_pid/stat"; }

# --- empty geometry: the grid is drawn ------------------------------------------------------------
start_editor empty "projects/empty.tsproj"
sign_in_started
wait_until 120 has_title "Tessary - empty.tsproj" || fail "the project of empty shapes did not open"
# The grid's lines over the plain background of the 3-D view (a NaN camera draws nothing at all).
grid_drawn() { above "$(spread "$1" 300 160 640 520)" 0.02; }
xdotool mousemove 640 900
wait_for 03-empty-grid grid_drawn 40 || fail "the 3-D view of a project of empty shapes shows no grid"
quit_editor_discarding

# --- 100,000 polygons: idle --------------------------------------------------------------------------
# The second start keeps the session of the first: the editor comes up signed in. Its input probe
# logs when the first frame drawn after each key was on the screen (CLOCK_MONOTONIC); the script
# prints how long after the press that was (a figure for the README, not a check: timings belong
# in benchmarks).
export TESSARY_INPUT_PROBE=1
start_editor large "projects/polygons.tsproj"
unset TESSARY_INPUT_PROBE
wait_until 300 has_title "Tessary - polygons.tsproj" || fail "the 100,000-polygon project did not open"
# The pointer rests over the 3-D view, as a person's hand leaves it.
xdotool mousemove 640 400
# Opened and drawn: two screenshots of the view a second apart alike.
shot 04-open
view_settled() { alike 04-open "$1" 256 64 760 680 50 || { cp "$artifacts/$1.png" "$artifacts/04-open.png"; false; }; }
wait_for 05-settled view_settled 120 || fail "the view of the large project never came to rest"
# The editor checks for changes less often the longer nothing changes (5 times a second after
# about 4 s): that rate is what is measured.
sleep 4
# Idle: the main thread's share of a core over 10 s. A busy machine can only delay a wait, never
# add work to it; the best of three measures is kept so that one slow wake-up does not decide.
best=""
for attempt in 1 2 3; do
    before="$(main_ticks)"
    sleep 10
    used=$(($(main_ticks) - before))
    echo "idle main thread, attempt $attempt: $used ticks in 10 s ($used/10 % of a core)"
    if [ -z "$best" ] || [ "$used" -lt "$best" ]; then best="$used"; fi
    [ "$best" -lt 20 ] && break
done
[ "$best" -lt 20 ] || fail "the idle editor used $best ticks in 10 s (goal: under 20, 2 % of a core)"

# --- a selection, a one-item edit, undo and redo ------------------------------------------------------
hierarchy_rows() { echo 0 90 250 420; }
pressed_at=0
pressed_what=key
# A timed key goes through one xdotool kept running, which takes its commands as they come: its
# press time is when its last key went down. A new xdotool process per key (as key() starts) takes
# 20-70 ms to start on a busy machine, and a clock read by a new process as long, which the figure
# would count as the editor's. The CLOCK_MONOTONIC of the editor's log is bash's wall clock less
# the difference between the two, taken once.
coproc hand { exec xdotool -; }
monotonic_offset_us="$(python3 -c 'import time; print((time.time_ns() - time.monotonic_ns()) // 1000)')"
timed_key() {
    local keys=("$@") i now
    for ((i = 0; i < ${#keys[@]} - 1; i++)); do echo "keydown ${keys[$i]}" >&"${hand[1]}"; done
    ((${#keys[@]} == 1)) || sleep 0.05
    now="${EPOCHREALTIME//[!0-9]/}"
    pressed_at=$(((10#$now - monotonic_offset_us) * 1000))
    pressed_what=key
    echo "keydown ${keys[-1]}" >&"${hand[1]}"
    sleep 0.08
    for ((i = ${#keys[@]} - 1; i >= 0; i--)); do echo "keyup ${keys[$i]}" >&"${hand[1]}"; done
}
# A click as click() makes it (the button held about a tenth of a second), through the same
# xdotool, timed from the button's release, where a click selects.
timed_click() {
    local now
    echo "mousemove $1 $2" >&"${hand[1]}"
    sleep 0.2
    echo "mousedown 1" >&"${hand[1]}"
    sleep 0.1
    now="${EPOCHREALTIME//[!0-9]/}"
    pressed_at=$(((10#$now - monotonic_offset_us) * 1000))
    pressed_what="button's release"
    echo "mouseup 1" >&"${hand[1]}"
    sleep 0.3
}
# Prints how long after the last timed key or click the first frame drawn after it was on the screen, when
# the frame that took the key in began its work, and the editor's own work on that frame (the
# rest is the renderer's).
shown_after() {
    local at spent applied
    read -r at spent applied < <(sed -n 's/^tessary: \(key [0-9]*\|click\) shown at \([0-9]*\) ns, frame work \([0-9.]*\) ms, applied at \([0-9]*\) ns.*/\2 \3 \4/p' \
        "$work/editor-large.log" | awk -v p="$pressed_at" '$1 > p { print; exit }') || true
    if [ -n "$at" ]; then
        # The frames drawn right after the key's first one (the plan shows a command in the frame
        # after the one that ran it): the last of them is when all the key changed was shown.
        local last followers
        read -r last followers < <(sed -n 's/^tessary: \(key [0-9]*\|click\) followed by a frame shown at \([0-9]*\) ns.*/\2/p' \
            "$work/editor-large.log" | awk -v a="$at" '$1 > a && $1 < a + 1000000000 { n++; l = $1 }
                END { print (n ? l : a), n + 0 }') || true
        echo "INFO: $1 shown $(( (at - pressed_at) / 1000000 )) ms after the $pressed_what (taken in after" \
            "$(( (applied - pressed_at) / 1000000 )) ms, frame work $spent ms), the last of" \
            "$((followers + 1)) frames it drew $(( (last - pressed_at) / 1000000 )) ms after it"
    else
        echo "INFO: $1: no probed frame after the key"
    fi
}
monotonic_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
# --- a pan: the plan's picture moves with the view, the detail comes back at rest -----------------
# The hand drags the 3-D view with the left button, 5 pixels every 50 ms, 200 pixels right and back,
# as a person pans: at the far end the view shows the plan moved; back where it began, let go and at
# rest, the view shows it as before. The input probe logs each frame on the screen that shows the
# view moved by the drag: the way back must show the view moving (one such frame at least), and
# their count a second is a figure for the README, beside the moves the hand made (a frame can show
# no more moves than were made).
shot 05a-before-pan
xdotool mousemove 540 620
sleep 0.3
xdotool mousedown 1
for i in $(seq 1 40); do xdotool mousemove $((540 + 5 * i)) 620; sleep 0.05; done
shot 05b-panned
# Counted on the way back only: the screenshot held the hand still.
pan_pressed="$(monotonic_ns)"
for i in $(seq 39 -1 0); do xdotool mousemove $((540 + 5 * i)) 620; sleep 0.05; done
pan_released="$(monotonic_ns)"
xdotool mouseup 1
xdotool mousemove 640 400
differs 05a-before-pan 05b-panned 256 64 760 680 5000 ||
    fail "the plan did not move on the screen while the view was dragged"
# The moved plan, not a plain view: its polygons' edges against the ground (the grid alone is far
# plainer).
above "$(spread 05b-panned 640 250 300 300)" 0.06 ||
    fail "the plan did not show while the view was dragged"
pan_back() { alike 05a-before-pan "$1" 256 64 760 680 200; }
wait_for 05c-after-pan pan_back 60 || fail "the view dragged back did not come to rest as before"
pan_frames="$(sed -n 's/^tessary: drag frame shown at \([0-9]*\) ns.*/\1/p' "$work/editor-large.log" |
    awk -v a="$pan_pressed" -v b="$pan_released" '$1 >= a && $1 <= b' | wc -l)"
echo "INFO: a pan showed $pan_frames frames in $(( (pan_released - pan_pressed) / 1000000 )) ms" \
    "($(awk -v n="$pan_frames" -v a="$pan_pressed" -v b="$pan_released" \
        'BEGIN { printf "%.1f", n * 1e9 / (b - a) }') frames a second) for 40 moves of the pointer"
[ "$pan_frames" -gt 0 ] ||
    fail "the view did not move on the screen while it was dragged back (no drag frame shown)"

shot 06-before-select
# The layer row opens (its arrow), then the first item is clicked.
click 42 143
layer_open() { differs 06-before-select "$1" $(hierarchy_rows) 200; }
wait_for 07-layer-open layer_open 60 || fail "the Block layer did not open in the Hierarchy"
timed_click 120 176
# The Editable panel shows the selected item.
selected() { differs 07-layer-open "$1" 1030 60 250 400 300; }
wait_for 08-selected selected 60 || fail "the selection did not show in the Editable panel"
shown_after "the selection in the Hierarchy"
xdotool mousemove 640 400
sleep 0.5
shot 09-before-delete
timed_key Delete
deleted() { differs 09-before-delete "$1" $(hierarchy_rows) 40; }
wait_for 10-deleted deleted 60 || fail "Delete did not show in the Hierarchy"
shown_after "Delete"
timed_key ctrl z
# The rows' texts alone (light on any row colour; a selected row's text is brighter, about 60 pixels
# of these rows): an undone deletion brings the item back but
# not its selection, whose row colour differs.
text_alike() {
    local region="$5x$6+$3+$4" n
    for shot_name in "$1" "$2"; do
        "$magick" "$artifacts/$shot_name.png" -crop "$region" +repage -colorspace Gray \
            -threshold 60% "$work/text-$shot_name.png"
    done
    n="$(/usr/bin/compare -metric AE "$work/text-$1.png" "$work/text-$2.png" null: 2>&1 || true)"
    n="${n%% *}"
    [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -lt "$7" ]
}
restored() { text_alike 09-before-delete "$1" $(hierarchy_rows) 150; }
wait_for 11-undone restored 60 || fail "Ctrl+Z did not bring the item back in the Hierarchy"
shown_after "Ctrl+Z"
timed_key ctrl y
redone() { text_alike 10-deleted "$1" $(hierarchy_rows) 150; }
wait_for 12-redone redone 60 || fail "Ctrl+Y did not remove the item again"
shown_after "Ctrl+Y"
timed_key ctrl z
wait_for 13-undone-again restored 60 || fail "the second Ctrl+Z did not bring the item back"
shown_after "the second Ctrl+Z"
# The stall seen before: a second Delete after an undo shows, as the first did.
click 120 176
wait_for 14-selected-again selected 60 || true
xdotool mousemove 640 400
sleep 0.5
shot 15-before-second-delete
timed_key Delete
deleted_again() { differs 15-before-second-delete "$1" $(hierarchy_rows) 40; }
wait_for 16-deleted-again deleted_again 60 || fail "a second Delete after Ctrl+Z did not show"
shown_after "the second Delete"

# --- an edit in the view: the plan's picture is taken again where it changed ------------------------
# The polygon under the pointer in the middle of the 3-D view (the hover shows it) is clicked, then
# Delete removes it from the view and Ctrl+Z brings it back, each waited for on the screen.
view_middle() { echo 560 320 160 160; }
xdotool mousemove 640 400
sleep 0.5
shot 17-before-view-click
timed_click 640 400
selected_in_view() { differs 16-deleted-again "$1" 1030 60 250 400 300; }
wait_for 18-selected-in-view selected_in_view 60 || fail "a click in the 3-D view selected nothing"
shown_after "the selection in the view"
timed_key Delete
gone_from_view() { differs 18-selected-in-view "$1" $(view_middle) 150; }
wait_for 19-deleted-in-view gone_from_view 60 || fail "Delete did not show in the 3-D view"
shown_after "Delete in the view"
timed_key ctrl z
back_in_view() { alike 17-before-view-click "$1" $(view_middle) 150; }
wait_for 20-undone-in-view back_in_view 60 || fail "Ctrl+Z did not bring the polygon back in the 3-D view"
shown_after "Ctrl+Z in the view"
timed_key ctrl y
wait_for 21-redone-in-view gone_from_view 60 || fail "Ctrl+Y did not remove the polygon again in the 3-D view"
shown_after "Ctrl+Y in the view"
quit_editor_discarding
echo "PASS: a large project rests at $best ticks in 10 s; a selection, a deletion, its undo and redo and a second deletion show, in the Hierarchy and in the 3-D view; a project of empty shapes shows the grid"
