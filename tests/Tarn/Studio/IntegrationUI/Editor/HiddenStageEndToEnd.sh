#!/usr/bin/env bash
# A model placed and its stage hidden as an author does it, on a virtual X server of its own: a
# new project saved into its own folder, which holds a model of a red box; Asset > Import Asset
# File(s) picks it; with the top view alone on the screen (Ctrl+2) the model is dragged from the
# asset browser onto the view and lands under the pointer. The stage's eye in the Hierarchy hides
# the stage (the box goes from the view); File > Save writes the stage hidden with its model.
# After a restart the project opens with the stage hidden, and its eye shows the box again.
#
# Usage: HiddenStageEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-hidden-stage-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-hidden-stage-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

site="$work/projects/site"
mkdir -p "$site"
write_red_box_glb "$site/box.glb"

# The places of what is clicked, as the default layout puts them: the asset browser's mode
# button and its first entry, the stage row's eye in the Hierarchy, the drop place in the view.
browser_mode="1001 797"
first_entry="693 852"
stage_eye="236 110"
place="700 300"
# The box stands where it was dropped: red all around the drop place, 30 pixels out each way
# (the gizmo of the selected model covers the place itself; a box placed a hundred pixels away
# leaves some of them dark).
box_at_place() {
    local x y dx dy
    read -r x y <<<"$place"
    for d in "-30 0" "30 0" "0 -30" "0 30"; do
        read -r dx dy <<<"$d"
        above "$(redness "$1" $((x + dx)) $((y + dy)) 10)" 0.8 || return 1
    done
}
# Opening focuses the view on the stage: the box is looked for over the whole view then, where
# the red x axis alone takes under one percent and the box two to three more.
no_box() { ! above "$(redness "$1" 640 400 560)" 0.015; }
box_in_view() { above "$(redness "$1" 640 400 560)" 0.02; }
top_view_alone() {
    xdotool mousemove 640 500
    key ctrl 2
    top_view() { above "$(mean "$1" 300 150 300 120)" 0.2; }
    wait_for "$1" top_view 30 || fail "Ctrl+2 did not show the top view"
}

sign_in hidden
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-hidden.log"

# --- the model dropped in the top view --------------------------------------------------------
xdotool mousemove 640 900; sleep 0.3
shot 01-before-browser
click $browser_mode
browser_shown() { differs 01-before-browser "$1" 650 820 100 70 100; }
wait_for 01-browser browser_shown || fail "the asset browser's folder column did not show"
import_asset_file 265 "$site/box.glb"
imported() { differs 01-browser "$1" 650 820 40 70 30; }
wait_for 01-imported imported || fail "Asset > Import Asset File(s) did not make the model an asset"
top_view_alone 02-top-view
no_box 02-top-view || fail "the top view is red before the drop"
drag_asset $first_entry $place
xdotool mousemove 640 900
wait_for 03-dropped box_at_place 30 || fail "the model dropped in the top view does not stand under the pointer"

# --- the stage hidden with its eye, saved -----------------------------------------------------
click $stage_eye
wait_for 04-hidden no_box 30 || fail "the stage's eye did not hide the stage"
save_from_menu "$log"
python3 - "$site/site.tsproj" <<'PY' || fail "the saved project does not hold the hidden stage with its model"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
stages = project["stages"]
assert len(stages) == 1 and stages[0].get("hidden") is True, [s.get("hidden") for s in stages]
items = [i["type"] for l in stages[0]["layers"] for i in l.get("items", [])]
assert items == ["ModelItem"], items
PY
quit_editor

# --- opened again: hidden, and its model where it was ------------------------------------------
start_editor again
wait_for 05-restored is_editor 120 || fail "the editor did not come back after the restart"
open_project_file "$site/site.tsproj"
top_view_alone 06-reopened
no_box 06-reopened || fail "the stage saved hidden shows after opening"
click $stage_eye
xdotool mousemove 640 900
wait_for 07-shown box_in_view 30 || fail "the stage's eye does not show the model again"
quit_editor
echo "PASS: a model dropped in the top view lands under the pointer; its stage hidden is saved and opens hidden"
