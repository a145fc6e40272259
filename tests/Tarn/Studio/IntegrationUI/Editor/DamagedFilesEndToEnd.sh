#!/usr/bin/env bash
# Damaged files imported into the editor as an author imports them, on a virtual X server of its
# own: a new project saved into its own folder, which holds a Potree cloud whose hierarchy claims
# 2e9 levels, a street-view file on which the HDF5 library crashes, and a KTX light whose second
# level is one byte long (the engine's own reader read past such a file); Asset > Import Asset
# File(s) takes each; the cloud and the street view are dragged onto the view and the light is
# picked as the stage's IBL. Each is refused with its reason in the Messages window, the editor goes
# on drawing, the project file stays as it was saved until it is saved again, and saved again it
# holds what it held, with the three assets and their two items.
#
# Usage: DamagedFilesEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-damaged-files-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-damaged-files-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
data="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../data" && pwd)"

site="$work/projects/site"
mkdir -p "$site"
cp "$data/pointcloud/potree_deep.h5" "$site/deep.h5"
cp "$data/streetview/damaged.sv" "$site/track.sv"
cp "$data/resources/refused/ktx_level_of_one_byte.ktx" "$site/light.ktx"

sign_in damaged
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-damaged.log"
cp "$site/site.tsproj" "$work/saved.tsproj"

# The places of what is clicked, as the default layout puts them: the asset browser's mode button
# and its entries once the three files are imported (each under its kind: Point Cloud, IBL, Street
# View), the view, the stage in the Hierarchy, and the stage's IBL field in the Editable panel with
# the light's entry in its list.
browser_mode="1001 797"
cloud_entry="693 852"
track_entry="693 928"
stage_row="62 110"
ibl_field="1109 599"
light_choice="1055 649"
# Whether the editor still runs and draws its frame.
still_running() {
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended ($1)"
    wait_for "$1" is_editor 30 || fail "the editor frame is gone ($1)"
}
# Whether the log holds a line: text seconds.
logged() { wait_until "$2" grep -qF "$1" "$log"; }

# --- Asset > Import Asset File(s): the three files beside the project -----------------------------
xdotool mousemove 640 900; sleep 0.3
shot 01-before-browser
click $browser_mode
browser_shown() { differs 01-before-browser "$1" 650 820 100 70 100; }
wait_for 01-browser browser_shown || fail "the asset browser's folder column did not show"
for file in deep.h5 track.sv light.ktx; do
    import_asset_file 265 "$site/$file"
done
# Three kinds, each with its asset: the list grows by six rows.
three_kinds() { differs 01-browser "$1" 640 840 300 110 1500; }
wait_for 02-imported three_kinds || fail "Asset > Import Asset File(s) did not make the three assets"
still_running 02-running

# --- the cloud dropped on the view ----------------------------------------------------------------
drag_asset $cloud_entry 640 400
logged "Metadata::Load() -> hierarchy depth 2000000000 is beyond 32" 60 ||
    fail "the cloud of 2e9 levels was not refused with its reason"
still_running 03-cloud

# --- the street view dropped on the view ------------------------------------------------------------
drag_asset $track_entry 700 450
logged "Hdf5FileCheck::check() -> damaged file : $site/track.sv" 60 ||
    fail "the street view on which the library crashes was not refused as damaged"
still_running 04-track

# --- the light picked as the stage's IBL ------------------------------------------------------------
click $stage_row
stage_shown() { differs 04-track "$1" 1030 560 220 80 300; }
wait_for 05-stage stage_shown 30 || fail "the stage's Editable panel did not show its assets"
click $ibl_field
list_shown() { differs 05-stage "$1" 1030 630 200 40 200; }
wait_for 06-list list_shown 30 || fail "the IBL field did not open its list"
click $light_choice
logged "LoaderKTX::load() -> level 1 holds 1 bytes, its pixel format needs 16" 60 ||
    fail "the light whose level is one byte long was not refused with its reason"
still_running 07-light
for line in "Metadata::Load() -> hierarchy depth" "Hdf5FileCheck::check() -> damaged file" \
        "LoaderKTX::load() -> level 1 holds 1 bytes"; do
    grep -F "$line" "$log" >/dev/null || fail "the log does not hold: $line"
done

# --- the project: unchanged until saved, then whole ---------------------------------------------------
cmp -s "$work/saved.tsproj" "$site/site.tsproj" || fail "the project file changed without a save"
save_from_menu "$log"
python3 - "$work/saved.tsproj" "$site/site.tsproj" <<'PY' || fail "the project saved again lost what it held"
import json, sys
before = json.load(open(sys.argv[1], encoding="utf-8"))
after = json.load(open(sys.argv[2], encoding="utf-8"))
def layers(project):
    return [(s.get("name"), [l.get("name") for l in s["layers"]]) for s in project["stages"]]
assert layers(before) == layers(after), (layers(before), layers(after))
assert sorted(a["filepath"] for a in after["assets"]) == ["deep.h5", "light.ktx", "track.sv"], after["assets"]
items = [i["type"] for s in after["stages"] for l in s["layers"] for i in l.get("items", [])]
assert "PointCloudItem" in items and "StreetViewItem" in items, items
PY
quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not end after Ctrl+Q"
wait "$editor_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the editor ended with status $status"
echo "PASS: damaged point-cloud, street-view and KTX files are refused with their reasons; the editor and the project go on"
