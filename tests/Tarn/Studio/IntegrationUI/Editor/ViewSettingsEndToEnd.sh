#!/usr/bin/env bash
# The view settings of the View menu, as an author changes them in the running editor: View >
# Screen > Perspective > Shadows switches the perspective view's shadows off, Post-processing
# switches its post-processing off, and View > Tile Cache Limit > 128 MB limits the tile cache.
# Each switch applies to the running view at once and leaves its picture as it was (as bright,
# its grid as plain: no noise, no linear light), switched back on and off again too. The
# preference file written at exit holds the three; after a restart the menu shows them checked
# as they were left, and the perspective view still draws as bright as before, its grid
# included (its colours are still encoded for the screen).
#
# Usage: ViewSettingsEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-view-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-view-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# A submenu shows beside the View menu (compared with the View menu alone): name x y w h.
submenu_shown() {
    local name="$1" region="$2 $3 $4 $5"
    submenu() { differs menu-after "$1" $region 300; }
    wait_for "$name" submenu 30
}
# View > Screen > Perspective, the pointer kept on the rows it passes so that no submenu closes;
# it rests on a row until its submenu shows.
open_perspective_menu() {
    open_menu 205 || fail "the View menu did not open"
    xdotool mousemove 215 50
    submenu_shown screen-menu 395 65 100 50 || fail "View > Screen did not open"
    xdotool mousemove 330 50; sleep 0.2
    xdotool mousemove 430 50
    submenu_shown perspective-menu 510 125 120 50 || fail "View > Screen > Perspective did not open"
    xdotool mousemove 532 50; sleep 0.2
}
# The check mark of a row of the Perspective submenu (its y): bright when checked.
checked() { above "$(mean "$1" 613 $(($2 - 7)) 14 14)" 0.15; }

sign_in view
view_drawn() { above "$(spread "$1" 300 200 600 400)" 0.015; }
wait_for 02-view view_drawn 60 || fail "the perspective view draws nothing"
read -r -d '' bright grid < <(measures 02-view "mean 300 200 600 400" "spread 300 200 600 400") || true
open_perspective_menu
shot 03-perspective-menu
checked 03-perspective-menu 137 || fail "Shadows is not checked in a new view"
checked 03-perspective-menu 166 || fail "Post-processing is not checked in a new view"
# The view after a switch, the pointer off the menu: as bright as at first and its grid as plain,
# within a few percent.
as_before() {
    local name="$1" now lines
    xdotool mousemove 700 600
    sleep 1.5
    shot "$name"
    read -r -d '' now lines < <(measures "$name" "mean 300 200 600 400" "spread 300 200 600 400") || true
    python3 -c "import sys; b, g, d, l = map(float, sys.argv[1:]); sys.exit(not (abs(d - b) <= 0.03 * b and abs(l - g) <= 0.1 * g))" \
        "$bright" "$grid" "$now" "$lines" \
        || fail "$name: the view draws $now (grid $lines) where it drew $bright (grid $grid)"
}
click 532 137 # Shadows
as_before 03a-shadows-off
open_perspective_menu
click 550 166 # Post-processing
as_before 03b-post-processing-off
open_perspective_menu
click 550 166 # Post-processing on again
as_before 03c-post-processing-on
open_perspective_menu
click 550 166 # and off
as_before 03d-post-processing-off-again
open_menu 205 || fail "the View menu did not open"
xdotool mousemove 215 288
submenu_shown 04-tile-cache-menu 395 280 85 40 || fail "View > Tile Cache Limit did not open"
xdotool mousemove 330 288; sleep 0.2
xdotool mousemove 418 288; sleep 0.2
click 418 288 # 128 MB
quit_editor

preference="$(ls "$XDG_CONFIG_HOME"/tessary/*.preference | head -n1)"
[ -n "$preference" ] || fail "no preference file was written"
cp "$preference" "$artifacts/"
python3 - "$preference" <<'PY' || fail "the preference file does not hold the view settings"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
screens = value["screens"]
assert screens[0]["shadow.enable"] is False, screens[0]
assert screens[0]["postprocessing.enable"] is False, screens[0]
assert all(s["shadow.enable"] is True and s["postprocessing.enable"] is True for s in screens[1:])
assert value["tile.cache.limit.mb"] == 128, value["tile.cache.limit.mb"]
PY

# The stored session signs the author in again.
start_editor again
wait_for 05-restored is_editor 120 || fail "the editor did not come back after the restart"
wait_for 06-view view_drawn 60 || fail "the perspective view draws nothing without post-processing"
# As bright as with post-processing, and the grid as plain (linear light shows far darker).
read -r -d '' dark lines < <(measures 06-view "mean 300 200 600 400" "spread 300 200 600 400") || true
python3 -c "import sys; b, g, d, l = map(float, sys.argv[1:]); sys.exit(not (abs(d - b) < 0.02 and l > 0.7 * g))" \
    "$bright" "$grid" "$dark" "$lines" \
    || fail "the view without post-processing is darker ($dark, grid $lines) than with it ($bright, grid $grid)"
open_perspective_menu
shot 05-perspective-menu-again
checked 05-perspective-menu-again 137 && fail "Shadows is checked again after a restart"
checked 05-perspective-menu-again 166 && fail "Post-processing is checked again after a restart"
key Escape
quit_editor
echo "PASS: a view's shadows and post-processing and the tile cache limit are set from the View menu and kept"
