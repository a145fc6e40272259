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
sleep 1
shot 03-project-inspector

# The "Current" system's field of the Coordinate Reference System section: the finder opens
# with the whole catalog, and typing narrows it (the list shrinks below the field).
click 1150 283
sleep 1
shot 04-finder-open
type_text "EPSG:3857"; sleep 1.2
shot 05-finder-typed
# One matching row under the field, then the panel's own background again.
above "$(spread 05-finder-typed 990 300 280 22)" 0.05 || fail "typing did not leave a matching row"
key Return
sleep 1.5
shot 06-picked
# The picked system waits in "To"; "Apply" under the section opens the confirmation, and
# "Confirm" (converting the coordinates) makes it the project's system.
click 1200 496
sleep 1.5
shot 07-apply-box
click 721 557
sleep 1.5
shot 08-applied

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
