#!/usr/bin/env bash
# Placing an AR info panel in the running editor, as an author does it, on a virtual X server of
# its own: after signing in, File > New makes the default project; "K" turns the panel-stamping
# mode on and an ordinary click in the 3-D view places a panel, whose row appears in the
# Hierarchy under the current layer; the row clicked shows the panel's inspector, where a text is typed into its first
# text box; the project is saved through the save dialog, and the file holds the panel with its
# text standing on the ground where it was placed. The next start reopens the file (Ctrl+O): the panel's
# row is in the Hierarchy again, its inspector shows the same text, and saving once more writes
# the same panel and text back.
#
# Usage: InfoPanelEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-panel-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-panel-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

text="Welcome to the lobby"
saved="$work/projects/panel.tsproj"

# The saved file holds exactly one info panel, in the "3D Object" layer, with the text, standing
# on the ground (its lower edge at y 0) of the place clicked in the view.
check_saved() {
    python3 - "$saved" "$text" <<'PY' || fail "the saved project does not hold the panel and its text ($1)"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
panels = [(layer["name"], item) for stage in value["stages"] for layer in stage["layers"]
          for item in layer.get("items", []) if item.get("type") == "InfoPanelARItem"]
assert len(panels) == 1, [name for name, _ in panels]
layer, panel = panels[0]
assert layer == "3D Object", layer
assert panel["itemType"] == 103 and panel["infoPanelType"] == 201, panel
assert panel["text1"]["en_US"] == sys.argv[2], panel["text1"]
x, y, z = panel["transform"][12:15]
# Standing on the ground: the Text panel is 0.26 m high and centred on its origin.
assert abs(y - 0.13) < 0.01 and (x, z) != (0.0, 0.0), panel["transform"]
PY
}
# The inspector's first text box, cut from a screenshot into the work folder.
text_cut() { "$magick" "$artifacts/$1.png" -crop 160x36+1030+385 +repage "$work/$1.png"; }
text_field() { shot "$1"; text_cut "$1"; }

# --- a panel stamped into the default project ------------------------------------------------
sign_in first
new_project
xdotool mousemove 640 500; sleep 0.3
shot 03-before-stamping
key k
# The stamping mode dims the Hierarchy's other layers (Reference and Ground here): the rows
# compared below are taken from the first screenshot that shows it.
stamping() { differs 03-before-stamping "$1" 0 130 250 70 300; }
wait_for 03-stamping stamping || fail "K did not turn the panel-stamping mode on"
# One ordinary click places one panel: its row shows below the current layer's row and the rows
# below it move down (a loaded machine may take a while to show it). Both kinds of click are
# tried: a press held a tenth of a second, undone with Ctrl+Z, then press and release back to back.
stamp_once() {
    xdotool mousemove 705 525; sleep 0.4; xdotool mousemove 700 520; sleep 0.4
    if [ "$1" = held ]; then
        xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
    else
        xdotool click 1
    fi
}
# Waits until the Hierarchy rows show a panel (placed) or none (gone): name placed|gone.
placed() { differs 03-stamping "$1" 0 430 250 120 500; }
gone() { alike 03-stamping "$1" 0 430 250 120 200; }
rows_show() { wait_for "$1" "$2"; }
stamp_once held
rows_show 04-placed-held placed || fail "a click held a tenth of a second placed no panel"
xdotool mousemove 640 500
key ctrl z
rows_show 04-undone gone || fail "Ctrl+Z did not take the placed panel away"
stamp_once quick
rows_show 04-placed placed || fail "a click with press and release back to back placed no panel"
xdotool mousemove 640 500
key k
sleep 0.5

# --- its text typed into the inspector ---------------------------------------------------------
shot 05-before-select
click 140 465
inspector_shown() { differs 05-before-select "$1" 1030 60 250 700 3000; }
wait_for 05-selected inspector_shown || fail "clicking the panel's row did not show its inspector"
sleep 0.5
text_field 06-empty
click 1110 402
type_text "$text"
click 1150 900
# The text box shows the whole text typed.
typed_in() { settled_change text_cut 06-empty "$1"; }
wait_for 06-typed typed_in || fail "typing into the inspector's text box changed nothing"

save_project_as "$saved"
check_saved "first save"
# File > Quit (the keyboard may still be with the closed dialog's window).
quit_from_menu

# --- the next start: the file reopened -------------------------------------------------------
start_editor second
wait_for 07-restored is_editor 120 || fail "the stored session was not restored"
open_project_file "$saved"
shot 08-reopened
# The panel's row under the "3D Object" layer, where it was before: clicked, the inspector shows
# an info panel (its header as before) with the text typed in the first session.
click 140 465
# The inspector follows the click within a frame or two; a loaded machine may take seconds.
reopened_inspector() {
    text_field "$1"
    [ "$(region_diff 06-typed "$1" 1030 60 250 30)" -lt 30 ] 2>/dev/null
}
for _ in $(seq 30); do reopened_inspector 09-reopened && break; sleep 0.5; done
reopened_inspector 09-reopened \
    || fail "the reopened panel's row does not show an info panel's inspector"
same_field 06-typed 09-reopened || fail "the reopened panel's inspector does not show its text"

# File > Save writes the panel and its text back.
save_from_menu "$work/editor-second.log"
check_saved "saved again after reopening"

quit_from_menu
echo "PASS: a panel stamped in the view, its text typed in the inspector, saved, reopened with its text and saved again"
