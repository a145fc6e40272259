#!/usr/bin/env bash
# A model from outside the project folder travels with the project and the picture it names, as
# an author does it on a virtual X server of its own: a new project saved into its own folder;
# Asset > Import Assets picks a GLB in another folder whose picture is a file beside it; the editor
# offers to copy it beside the project and Copy puts the model and its picture there; the model
# dropped on the view shows painted by its picture (the editor died here when the picture could
# not be read), becomes an item, selected, with the move tool's handles on it; Ctrl+S saves; Sync >
# Upload Project sends the project with the model and its picture; Sync > Download Project fetches
# it into an empty folder, where both files are, byte for byte; the downloaded project opened
# shows the model painted by its picture.
#
# With "fbx" the model is the house fixture as an FBX file (which names its picture inside the
# model, as Assimp reads it), its walls painted by the same picture.
#
# Usage: AssetCopyEndToEnd.sh BUILD_DIR [fbx]. Screenshots go to
# BUILD_DIR/e2e-asset-copy-artifacts (e2e-asset-copy-fbx-artifacts).
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
kind="${2:-glb}"
artifacts_name=e2e-asset-copy-artifacts
[ "$kind" = glb ] || artifacts_name="e2e-asset-copy-$kind-artifacts"
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

site="$work/projects/site"
outside="$work/outside"
downloaded="$work/downloaded"
mkdir -p "$site" "$outside" "$downloaded"
# A box painted by a picture in a file of its own; or the house as FBX, its walls painted by the
# same picture.
model="house.$kind"
write_textured_glb "$work/house.glb" "$outside/house_walls.png"
if [ "$kind" = glb ]; then
    mv "$work/house.glb" "$outside/$model"
else
    cp "$(dirname "${BASH_SOURCE[0]}")/../../../../data/Assimp/house/$model" "$outside/$model"
fi

export TESSARY_STAFF_DOMAIN=localhost   # project transfer is for the staff domain
sign_in copy
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-copy.log"

# The places of what is clicked, as the default layout puts them: the copy offer's Copy button,
# the asset browser's first entry, the Sync menu with its two entries, and the transfer popups'
# action button (Submit, Download).
copy_button="478 559"
browser_mode="1001 797"
first_entry="693 852"
sync_menu="152 16"
upload_entry="168 50"
download_entry="176 79"
action_button="747 574"
# The transfer popups cover the middle of the view.
popup_shown() { [ "$(region_diff before-popup "$1" 470 430 340 170)" -gt 3000 ] 2>/dev/null; }
popup_gone() { [ "$(region_diff before-popup "$1" 470 430 340 170)" -lt 1500 ] 2>/dev/null; }
sync_entry() {
    local entry="$1" name="$2"
    for _ in 1 2 3; do
        xdotool mousemove 640 500; sleep 0.3
        shot before-popup
        click $sync_menu
        wait_for sync-menu sync_open 10 && sleep 0.2 || continue
        click $entry
        wait_for "$name" popup_shown 20 && return 0
        xdotool key Escape; sleep 1
    done
    fail "Sync > $name did not open its popup"
}
# The Sync menu's two entries show below its title.
sync_open() { differs before-popup "$1" 120 40 120 50 400; }
# The popup's second field shows what the server sent: the project's name to upload under, or the
# snapshot to download.
popup_ready() { above "$(spread "$1" 480 497 200 20)" 0.05; }

# --- Asset > Import Asset File(s): the model from the other folder; Copy -------------------------
import_asset_file 324 "$outside/$model"
offer_shown() { differs menu-before "$1" 420 540 120 40 1000; }
wait_for 03-copy-offer offer_shown || fail "importing a model from outside offered no copy"
[ -f "$site/$model" ] && fail "the model was copied before the question was answered"
click $copy_button
wait_until 20 test -f "$site/house_walls.png" || true
[ -f "$site/$model" ] || fail "Copy did not put the model beside the project"
[ -f "$site/house_walls.png" ] || fail "Copy put the model beside the project without its picture"
cmp -s "$outside/$model" "$site/$model" || fail "the copy differs from the model"
cmp -s "$outside/house_walls.png" "$site/house_walls.png" || fail "the picture's copy differs"
shot 04-copied

# --- the model dropped on the view, then saved ---------------------------------------------------
xdotool mousemove 640 400; sleep 0.3
shot 04-before-browser
click $browser_mode
browser_shown() { differs 04-before-browser "$1" 650 820 100 70 100; }
wait_for 05-browser browser_shown || fail "the asset browser's folder column did not show"
drag_asset $first_entry 700 600
# The model shows where it was dropped, painted by its picture, with the move tool's handles.
model_shown() { above "$(magenta_share "$1" 600 500 300 250)" 0.02; }
wait_for 06-dropped model_shown || fail "the dropped model does not show in the view painted by its picture"
# The dropped model is selected and carries the move tool's handles; with no tool (Q) they go,
# with the move tool (W) they come back. The keyboard goes back to the editor's window first (the
# import dialog held it last).
editor_window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
[ -n "$editor_window" ] && xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
# The pointer leaves the handles first, and the view is compared once it is still: the handle
# under the pointer is lit, and its going out was taken for Q's answer.
xdotool mousemove 640 400; sleep 0.3
wait_still 06-pointer-aside 600 500 300 250 || true
key q
no_handles() { differs 06-pointer-aside "$1" 600 500 300 250 200; }
wait_for 06-no-tool no_handles 30 || fail "the dropped model showed no handles, or Q did not take them away"
key w
handles() { differs 06-no-tool "$1" 600 500 300 250 200; }
wait_for 06-move-tool handles 30 || fail "the move tool (W) did not show its handles on the selected model"
save_from_menu "$log"
python3 - "$site/site.tsproj" "$site/site.download.asset" "$model" <<'PY' || fail "the saved project does not use the copied model"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
model = sys.argv[3]
assert [a["filepath"] for a in project["assets"]] == [model], project["assets"]
items = [i["type"] for s in project["stages"] for l in s["layers"] for i in l.get("items", [])]
assert "ModelItem" in items, items
listed = [e["path"] for e in json.load(open(sys.argv[2], encoding="utf-8"))["assets"]]
assert listed == ["site.tsproj", model, "house_walls.png"], listed
PY

# --- Sync > Upload Project -------------------------------------------------------------------
sync_entry "$upload_entry" 07-upload
wait_for 07-upload popup_ready 30 || fail "the upload popup did not fill in"
click $action_button
wait_for 08-uploaded popup_gone 60 || fail "the upload did not finish"
grep -q 'Failed to upload' "$log" && fail "the upload failed"

# --- Sync > Download Project into an empty folder ----------------------------------------------
sync_entry "$download_entry" 09-download
# The project list arrives; the uploaded project and its snapshot are chosen.
wait_for 10-download-ready popup_ready 30 || fail "the download popup did not fill in"
click $action_button
dialog="$(find_window 'Download Project To' 20)"
[ -n "$dialog" ] || fail "Download did not ask for a folder"
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool key ctrl+l; sleep 0.5
xdotool type --delay 40 "$downloaded/"; sleep 0.5
xdotool key Return
wait_until 30 test -f "$downloaded/house_walls.png" || true
focus_editor
shot 11-downloaded
[ -f "$downloaded/$model" ] || fail "the downloaded project came without its model"
[ -f "$downloaded/house_walls.png" ] || fail "the downloaded project came without the model's picture"
cmp -s "$outside/$model" "$downloaded/$model" || fail "the downloaded model differs"
cmp -s "$outside/house_walls.png" "$downloaded/house_walls.png" || fail "the downloaded picture differs"
[ -f "$downloaded/site.tsproj" ] || fail "the project file was not downloaded"
quit_editor

# --- the downloaded project opened: the model shows painted by its picture -----------------------
start_editor downloaded "$downloaded/site.tsproj"
wait_for 12-reopened is_editor 120 || fail "the editor did not start with the downloaded project"
# The view keeps no camera of the session before: the model shows somewhere in it.
model_in_view() { above "$(magenta_share "$1" 260 70 760 670)" 0.01; }
wait_for 13-downloaded-model model_in_view 60 \
    || fail "the downloaded project's model does not show painted by its picture"
quit_editor
echo "PASS: a $kind model imported from outside is copied beside the project with its picture, shows painted by it, and both come back from the server and show again"
