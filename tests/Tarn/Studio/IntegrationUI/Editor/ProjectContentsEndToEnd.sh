#!/usr/bin/env bash
# A project travels whole through the content server, as an author meets it on a virtual X server
# of its own: a project folder holds a model painted by a picture in a file beside it, a point
# cloud written as a Potree folder and a street view; Asset > Import Asset File(s) makes them
# assets and each is dropped on the view; Ctrl+S saves; Sync > Upload Project sends the project;
# Sync > Download Project fetches it into an empty folder, and File > Open opens it there, where
# every file is, byte for byte, and the view shows what it showed before: the model painted by its
# picture, the point cloud and the street view's track (an upload sent only the download list:
# the point cloud's files, the street view and the picture stayed behind). Without its picture the
# copy opens still, its model drawn unpainted and the picture named in the log.
#
# Usage: ProjectContentsEndToEnd.sh BUILD_DIR. Screenshots go to
# BUILD_DIR/e2e-project-contents-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-project-contents-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../data" && pwd)"

site="$work/projects/site"
downloaded="$work/downloaded"
mkdir -p "$site/models" "$site/cloud" "$site/views" "$downloaded"
write_textured_glb "$site/models/house.glb" "$site/models/house_walls.png"
cp "$data/pointcloud/potree_folder/"* "$site/cloud/"
cp "$data/streetview/v2.sv" "$site/views/street.sv"

export TESSARY_STAFF_DOMAIN=localhost   # project transfer is for the staff domain
sign_in contents
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-contents.log"

# The places of what is clicked, as the default layout puts them: the asset list's entries by
# kind (the model, the point cloud, the street view), the Sync menu with its two entries, and the
# transfer popups' action button (Submit, Download).
model_entry="690 861"
cloud_entry="690 919"
street_entry="690 977"
sync_menu="152 16"
upload_entry="168 50"
download_entry="176 79"
action_button="747 574"
# The view, without the grid's edges.
view="270 130 740 600"
# The transfer popups cover the middle of the view.
popup_shown() { [ "$(region_diff before-popup "$1" 470 430 340 170)" -gt 3000 ] 2>/dev/null; }
popup_gone() { [ "$(region_diff before-popup "$1" 470 430 340 170)" -lt 1500 ] 2>/dev/null; }
sync_open() { differs before-popup "$1" 120 40 120 50 400; }
popup_ready() { above "$(spread "$1" 480 497 200 20)" 0.05; }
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
# What the view shows of the project: the model painted by its picture, and the street view's
# two arrows, found by their colour wherever the camera puts them (an opened project is framed
# otherwise than the view it was made in): a dark orange-red, more green in it than blue, which
# neither the grid's red axis nor its grey lines nor the magenta model have. Two arrows cover
# about 200 pixels of the view, no arrow none.
model_shown() { above "$(magenta_share "$1" 440 280 200 200)" 0.2; }
arrows_shown() {
    above "$(plan share "$artifacts/$1.png" $view 'r > 0.35 and r > 2.5 * g and g > b + 0.03')" 0.0001
}
contents_shown() { model_shown "$1" && arrows_shown "$1"; }
# Warnings the editor logged about the files of a folder since a line count: folder lines.
warnings_about() { tail -n +"$2" "$log" | grep -E '^\[(WARN|FATAL)\]|^[WF]/' | grep -F "$1" || true; }

xdotool mousemove 640 500; sleep 0.5
shot empty

# --- the three files made assets and dropped on the view; saved -------------------------------
for file in models/house.glb cloud/metadata.json views/street.sv; do
    import_asset_file 324 "$site/$file"
done
listed() { differs empty "$1" 640 960 200 60 100; }
xdotool mousemove 640 500; sleep 0.3
wait_for 03-imported listed || fail "Import Asset File(s) did not list the three assets"
drag_asset $model_entry 540 420
wait_for 04-model model_shown || fail "the dropped model does not show painted by its picture"
drag_asset $cloud_entry 760 420
cloud_row() { differs 04-model "$1" 60 120 180 40 100; }
wait_for 05-cloud cloud_row || fail "the dropped point cloud made no item"
drag_asset $street_entry 660 600
wait_for 06-street arrows_shown || fail "the dropped street view does not show its track"
save_from_menu "$log"
python3 - "$site/site.tsproj" <<'PY' || fail "the saved project does not hold the three items"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
assert sorted(a["filepath"] for a in project["assets"]) == ["cloud/metadata.json", "models/house.glb", "views/street.sv"], project["assets"]
items = sorted(i["type"] for s in project["stages"] for l in s["layers"] for i in l.get("items", []))
assert items == ["ModelItem", "PointCloudItem", "StreetViewItem"], items
PY
# What the project shows when it is opened: the reference for its downloaded copy.
open_project_file "$site/site.tsproj"
xdotool mousemove 640 900; sleep 0.3
wait_for 07-opened contents_shown 60 || fail "the saved project does not show its contents when opened"
# The view kept for the comparison once it has stopped changing (the point cloud streams in).
wait_still 07-source $view || true

# --- Sync > Upload Project, then Sync > Download Project into an empty folder -------------------
sync_entry "$upload_entry" 08-upload
wait_for 08-upload popup_ready 30 || fail "the upload popup did not fill in"
click $action_button
wait_for 09-uploaded popup_gone 60 || fail "the upload did not finish"
grep -q 'Failed to upload' "$log" && fail "the upload failed"
sync_entry "$download_entry" 10-download
wait_for 10-download-ready popup_ready 30 || fail "the download popup did not fill in"
click $action_button
dialog="$(find_window 'Download Project To' 20)"
[ -n "$dialog" ] || fail "Download did not ask for a folder"
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool key ctrl+l; sleep 0.5
xdotool type --delay 40 "$downloaded/"; sleep 0.5
xdotool key Return
wait_until 60 test -f "$downloaded/views/street.sv" || true
focus_editor
shot 11-downloaded
for file in site.tsproj models/house.glb models/house_walls.png cloud/metadata.json \
        cloud/hierarchy.bin cloud/octree.bin views/street.sv; do
    [ -f "$downloaded/$file" ] || fail "the downloaded project came without $file"
    cmp -s "$site/$file" "$downloaded/$file" || fail "the downloaded $file differs"
done

# --- the downloaded copy opened: it shows what the project showed -------------------------------
new_project
from=$(($(wc -l <"$log") + 1))
open_project_file "$downloaded/site.tsproj"
xdotool mousemove 640 900; sleep 0.3
wait_for 12-opened contents_shown 60 || fail "the downloaded project does not show its contents"
# The view kept for the comparison once it has stopped changing (the point cloud streams in).
wait_still 12-downloaded $view || true
read -r x y w h <<<"$view"
[ "$(region_diff 07-source 12-downloaded "$x" "$y" "$w" "$h")" -lt 200 ] \
    || fail "the downloaded project shows otherwise than the project it came from"
complaints="$(warnings_about "$downloaded" "$from")"
[ -z "$complaints" ] || fail "opening the downloaded project warned about its files: $complaints"

# --- its picture gone, the copy still opens: the model drawn without it, the log naming it ------
# (every open of a project holding such a model ended the editor)
rm "$downloaded/models/house_walls.png"
new_project
from=$(($(wc -l <"$log") + 1))
open_project_file "$downloaded/site.tsproj"
xdotool mousemove 640 900; sleep 0.3
# The screen is judged once the open has named the missing picture, and only where the editor's
# whole window shows: the dialog's pixels stay on the screen until the editor draws over them.
picture_named() { tail -n +"$from" "$log" | grep -F "house_walls.png" | grep -q "drawn without it"; }
editor_gone() { ! kill -0 "$editor_pid" 2>/dev/null; }
if ! wait_until 60 picture_named; then
    editor_gone && fail "the editor is gone after opening a project whose model lost its picture"
    fail "the log does not name the picture the model is drawn without"
fi
unpainted_shown() {
    is_editor "$1" && differs empty "$1" 440 280 200 200 2000 && ! model_shown "$1" && arrows_shown "$1"
}
if ! wait_for 13-picture-gone unpainted_shown 60; then
    editor_gone && fail "the editor is gone after opening a project whose model lost its picture"
    fail "the project whose model lost its picture does not show the model"
fi
quit_editor
echo "PASS: a project with a model and its picture, a point cloud and a street view comes back whole from the server and shows as it did"
