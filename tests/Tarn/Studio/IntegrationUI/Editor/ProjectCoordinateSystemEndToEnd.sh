#!/usr/bin/env bash
# Changing the project's coordinate system in the running editor, on a virtual X server of its
# own: after signing in and File > New, the project inspector shows the project's system; a click
# on its field opens the finder, typing "EPSG:3857" narrows the list to the matching systems and
# Enter picks Pseudo-Mercator; Apply and the confirmation convert the project, and the project
# saved with Ctrl+S holds "EPSG:3857".
#
# Usage: ProjectCoordinateSystemEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-crs-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-crs-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in crs
new_project
xdotool mousemove 640 500
shot 03-project-inspector

# The "Current" system's field of the Coordinate Reference System section: the finder opens
# with the whole catalog, and typing narrows it (the list shrinks below the field).
click 1150 283
finder_open() { differs 03-project-inspector "$1" 990 320 280 180 3000; }
wait_for 04-finder-open finder_open 30 || fail "clicking the system's field did not open the finder"
type_text "EPSG:3857"
# One matching row under the field, then the panel's own background again (the rows of the
# whole catalog further down are gone).
narrowed() {
    local v
    read -r -d '' -a v < <(measures "$1" "spread 990 300 280 22" "spread 990 450 280 45") || true
    [ "${#v[@]}" -eq 2 ] && above "${v[0]}" 0.05 && ! above "${v[1]}" 0.02
}
wait_for 05-finder-typed narrowed 30 || fail "typing did not leave a matching row"
key Return
# The picked system waits in "To", with "Apply" under the section; it opens the confirmation,
# and "Confirm" (converting the coordinates) makes it the project's system.
picked() { differs 05-finder-typed "$1" 1140 485 130 22 200; }
wait_for 06-picked picked 30 || fail "Return did not pick the system"
click 1200 496
box_shown() { differs 06-picked "$1" 600 540 250 40 2000; }
wait_for 07-apply-box box_shown 30 || fail "Apply did not ask for a confirmation"
click 721 557
box_gone() { differs 07-apply-box "$1" 600 540 250 40 2000; }
wait_for 08-applied box_gone 30 || fail "Confirm did not close the confirmation"

saved="$work/projects/mercator.tsproj"
save_project_as "$saved"
cp "$saved" "$artifacts/mercator.tsproj"
python3 - "$saved" <<'PY' || fail "the saved project does not hold the picked coordinate system"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
crs = value["crs"]
assert crs["code"] == "EPSG:3857", f"crs {crs}"
assert crs["type"] == 0, f"crs {crs}"
PY
shot 09-saved
quit_editor
echo "PASS: the coordinate system picked by typing in the project inspector's finder is applied and saved"
