#!/usr/bin/env bash
# A panel dragged out of a window of its own docks where the landing preview shows, on a virtual
# X server of its own: Table goes into a window of its own ("Move to New Window" in its tab's
# menu, over the left region where it was); its tab is dragged from that window over the right
# region, which shows where it will land while the button is held, and let go there. Its window
# goes, and Table is a tab of the right region, not back in the left region it came from (it went
# back there whatever the preview showed).
#
# Usage: WindowDropEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-window-drop-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-window-drop-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

sign_in drop
table_into_own_window
read -r mx my mw mh <<<"$(geometry Table)"
xdotool mousemove 640 500; sleep 1
shot 05-table-window
# The left region's tab row without Table's tab, the right region's before the drop.
cp "$artifacts/05-table-window.png" "$artifacts/05-left-alone.png"

# --- Table's tab from its window over the right region, the landing shown, let go ---------
drag_to $((mx + 40)) $((my + 12)) 1150 500 20
shot 06-over-right
# The right region shows where it will land (its whole area tinted).
differs 05-table-window 06-over-right 1030 300 240 300 3000 \
    || { release; fail "the right region showed no landing place (06-over-right.png)"; }
release
xdotool mousemove 640 500; sleep 0.5
window_closed() { [ -z "$(geometry Table || true)" ]; }
wait_until 20 window_closed || fail "Table's window stayed after its tab was let go over the right region"
# The right region's tab row gains Table's tab; the left region's stays without it.
docked_right() { differs 05-table-window "$1" 1024 34 256 24 150; }
wait_for 07-dropped docked_right 20 || fail "Table did not become a tab of the right region (07-dropped.png)"
sleep 1
shot 08-settled
docked_right 08-settled || fail "Table left the right region again (08-settled.png)"
alike 05-left-alone 08-settled 0 34 250 24 150 \
    || fail "Table went back to the left region it came from (08-settled.png)"
# The keyboard is the main window's again once it is clicked (its menu bar, right of the menus).
click 900 16
quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "Ctrl+Q did not end the editor"
echo "PASS: a panel dragged out of its own window docks in the region where its landing showed"
