#!/usr/bin/env bash
# Copies of one glTF model placed as an author places them, on a virtual X server of its own: a
# new project saved into its own folder, which holds a model of a red box; Asset > Import Asset
# File(s) picks it; the model is dragged from the asset browser onto the view three times, at
# three places; each place then shows a red box, and the saved project holds three model items
# over the one asset.
#
# Usage: ModelCopiesEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-model-copies-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-model-copies-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

site="$work/projects/site"
mkdir -p "$site"
write_red_box_glb "$site/box.glb"

sign_in copies
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-copies.log"

# The places of what is clicked, as the default layout puts them: the asset browser's mode
# button and its first entry; the three drop places in the view.
browser_mode="1001 797"
first_entry="693 852"
places=("520 380" "760 380" "640 560")

# --- Asset > Import Asset File(s): the model beside the project --------------------------------
# The asset browser's folder column shows the project folder's files: the model's entry, dimmed
# as a file until it is imported, then as the project's model.
xdotool mousemove 640 900; sleep 0.3
shot 01-before-browser
click $browser_mode
browser_shown() { differs 01-before-browser "$1" 650 820 100 70 100; }
wait_for 01-browser browser_shown || fail "the asset browser's folder column did not show"
import_asset_file 265 "$site/box.glb"
imported() { differs 01-browser "$1" 650 820 40 70 30; }
wait_for 01-imported imported || fail "Asset > Import Asset File(s) did not make the model an asset"
xdotool mousemove 640 900; sleep 0.3
shot 01-empty
for place in "${places[@]}"; do
    above "$(redness 01-empty $place)" 0.05 && fail "the view is red at $place before any drop"
done

# --- three copies dropped on the view ------------------------------------------------------------
n=0
for place in "${places[@]}"; do
    n=$((n + 1))
    drag_asset $first_entry $place
    dropped() { above "$(redness "$1" $place)" 0.05; }
    wait_for "02-dropped-$n" dropped 30 || true
done
xdotool mousemove 640 900; sleep 0.5
shot 03-three
n=0
for place in "${places[@]}"; do
    n=$((n + 1))
    above "$(redness 03-three $place)" 0.05 || fail "copy $n shows no red box at $place"
done

# --- saved: three model items over one asset -------------------------------------------------------
editor_window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
[ -n "$editor_window" ] && xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
save_from_menu "$log"
python3 - "$site/site.tsproj" <<'PY' || fail "the saved project does not hold three copies of the model"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
assert [a["filepath"] for a in project["assets"]] == ["box.glb"], project["assets"]
items = [i["type"] for s in project["stages"] for l in s["layers"] for i in l.get("items", [])]
assert items.count("ModelItem") == 3, items
PY
quit_editor
echo "PASS: three copies of one model dropped on the view all show, over one asset"
