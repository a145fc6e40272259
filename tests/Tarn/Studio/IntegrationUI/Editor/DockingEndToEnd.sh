#!/usr/bin/env bash
# Docking as an author meets it, on a virtual X server of its own (1280 x 1024): after signing
# in, the Message panel's tab is dragged from the bottom region to the right region (the right
# region shows where it will land while the button is held) and let go there: it becomes the
# shown tab of the right region. The Asset panel's tab is then dragged out of the bottom region
# and let go over the scene: it floats there. The main window fills the screen, so it is made
# narrower (as a person drags its edge) and Asset's tab is dragged past its right edge: Asset gets
# a native window of its own, left where the button is released. Ctrl+Q quits; the next start
# shows both where they were left: Message as the shown tab of the right region, Asset in its own
# window at the same place and size, the scene in the room of the emptied bottom region. Then
# Table goes into a window of its own from its tab's context menu ("Move to New Window"), and
# Editable's tab is dragged from the right region into that window and let go in its middle: the
# two are tabs of that window, titled after the one shown. The start after that brings the window
# back at its place with both tabs, Editable shown.
#
# Usage: DockingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-docking-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-docking-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 4 && d >= -4) }'; }
# Pixels that differ between a region of one screenshot and one of the same size elsewhere in
# another: a ax ay b bx by w h.
moved_diff() {
    local n
    n="$(/usr/bin/compare -metric AE -fuzz 8% "$artifacts/$1.png[$7x$8+$2+$3]" \
            "$artifacts/$4.png[$7x$8+$5+$6]" null: 2>&1 || true)"
    echo "${n%% *}"
}
# Whether the mapped window with the title is at the place and size given and shows what the crop
# kept of it shows (fewer than a tenth of its pixels differ): title x y w h crop screenshot.
shows_as_left() {
    local x y w h
    read -r x y w h <<<"$(geometry "$1" || true)"
    [ -n "${h:-}" ] && near "$x" "$2" && near "$y" "$3" && near "$w" "$4" && near "$h" "$5" \
        && [ "$(/usr/bin/compare -metric AE -fuzz 8% "$6" "$artifacts/$7.png[$4x$5+$2+$3]" null: 2>&1 \
                | cut -d' ' -f1)" -lt $(($4 * $5 / 10)) ] 2>/dev/null
}
# Fails unless the window came back so: title x y w h crop screenshot name-in-messages.
check_as_left() {
    local x y w h d
    read -r x y w h <<<"$(geometry "$1" || true)"
    [ -n "${h:-}" ] || fail "$8 did not come back ($7.png)"
    near "$x" "$2" && near "$y" "$3" && near "$w" "$4" && near "$h" "$5" \
        || fail "$8 came back at $x,$y ${w}x$h, not $2,$3 $4x$5 ($7.png)"
    "$magick" "$artifacts/$7.png" -crop "$4x$5+$2+$3" +repage "$work/$7-window.png"
    d="$(/usr/bin/compare -metric AE -fuzz 8% "$6" "$work/$7-window.png" null: 2>&1 || true)"
    [ "${d%% *}" -lt $(($4 * $5 / 10)) ] 2>/dev/null \
        || fail "$8 does not show what it showed ($d pixels differ, $7.png)"
}
# Windows of their own are titled after the panel they show.
own_window="Asset"

# The default layout at 1280 x 1024: left and right regions 256 wide, the bottom region 240 high
# (y 752-992) between them with Message (x 256-640) and Asset (x 640-1024) side by side; the tabs
# sit in the top row of each panel area.
sign_in first
view_drawn() { above "$(mean "$1" 400 200 400 300)" 0.05; }
wait_for 03-default view_drawn 30 || fail "the perspective view was not drawn"
sleep 0.5
shot 03-default

# --- Message to the right region ----------------------------------------------------------
drag_to 300 764 1200 560
# Where it would land shows over the right region, beside the panel being dragged.
landing_shown() { differs 03-default "$1" 1030 300 90 180 6000; }
wait_for 04-message-over-right landing_shown 30 \
    || fail "dragging Message over the right region showed nothing there (04-message-over-right.png)"
release
xdotool mousemove 640 500; sleep 0.3
# The right region's tab row changed (a third tab, shown), the bottom left area no longer shows
# Message (Asset takes the whole bottom region).
message_docked() {
    differs 03-default "$1" 1024 34 256 24 300 && differs 03-default "$1" 1034 60 236 400 3000 \
        && differs 03-default "$1" 640 752 300 24 300
}
wait_for 05-message-docked message_docked 30 || true
[ "$(region_diff 03-default 05-message-docked 1024 34 256 24)" -gt 300 ] \
    || fail "the right region's tabs did not change (05-message-docked.png)"
[ "$(region_diff 03-default 05-message-docked 1034 60 236 400)" -gt 3000 ] \
    || fail "the right region does not show Message (05-message-docked.png)"
[ "$(region_diff 03-default 05-message-docked 640 752 300 24)" -gt 300 ] \
    || fail "the bottom region's tabs did not change (05-message-docked.png)"

# --- Asset into a window of its own -------------------------------------------------------
# The bottom region now holds Asset alone (x 256-1024), its tab at the left of the region; let
# go over the scene it is a window of its own there (its top left a little above and left of the
# pointer).
drag_to 300 764 640 400
release
xdotool mousemove 1150 900; sleep 0.3
# Its title bar and tool row over the scene (its body is about as dark as the scene).
asset_floats() {
    differs 05-message-docked "$1" 616 395 384 60 1500 && differs 05-message-docked "$1" 256 752 244 24 300
}
wait_for 06-asset-own-window asset_floats 30 || true
[ "$(region_diff 05-message-docked 06-asset-own-window 616 395 384 60)" -gt 1500 ] \
    || fail "Asset did not become a window of its own over the scene (06-asset-own-window.png)"
[ "$(region_diff 05-message-docked 06-asset-own-window 256 752 244 24)" -gt 300 ] \
    || fail "the bottom region still shows Asset's tab (06-asset-own-window.png)"

# --- Asset out of the main window into a window of its own ----------------------------------
# The main window fills the screen: it is made narrower first (1040 wide), leaving room on its
# right. The floating Asset window is put back by dragging its title bar over the bottom region
# (which now starts at x 208, the left region a fifth of the window), then its tab is pulled past the main window's right edge and
# let go beside it.
main="$(window_id Tessary)"
[ -n "$main" ] || fail "no editor window"
xdotool windowsize "$main" 1040 1024
# The screen right of the window goes black, and the editor has drawn its layout anew once two
# screenshots in a row agree.
narrower() { ! above "$(mean "$1" 1060 100 200 800)" 0.005; }
wait_for 07-narrower narrower 30 || fail "the editor window did not become narrower (07-narrower.png)"
cp "$artifacts/07-narrower.png" "$artifacts/07-narrower-last.png"
laid_out() {
    alike 07-narrower-last "$1" 0 0 1040 1024 50 && return 0
    cp "$artifacts/$1.png" "$artifacts/07-narrower-last.png"
    return 1
}
sleep 0.3
wait_for 07-narrower laid_out 30 || fail "the narrower editor window did not settle (07-narrower.png)"
# The layout follows the window: the right region (a fifth of it, 208 wide) ends at its new edge,
# its tab row starting with Editable's tab as before (the narrower tabs cut their titles short).
[ "$(moved_diff 05-message-docked 1026 36 07-narrower 834 36 50 20)" -lt 100 ] \
    || fail "the right region did not follow the narrower window (07-narrower.png)"
drag_to 700 408 500 860
release
asset_back() { differs 07-narrower "$1" 256 752 300 24 300; }
wait_for 08-asset-back asset_back 30 || true
[ "$(region_diff 07-narrower 08-asset-back 256 752 300 24)" -gt 300 ] \
    || fail "Asset did not go back into the bottom region (08-asset-back.png)"
drag_to 240 764 1150 560
shot 09-asset-outside
release
xdotool mousemove 640 500; sleep 0.3
# Its own window shows, with the panel drawn in it.
own_window_shown() {
    local x y w h
    read -r x y w h <<<"$(geometry "$own_window" || true)"
    [ -n "${h:-}" ] && above "$h" 80 && above "$(spread "$1" "$x" "$y" "$w" "$h")" 0.03
}
wait_for 10-asset-own-window own_window_shown 30 || true
read -r ax ay aw ah <<<"$(geometry "$own_window" || true)"
[ -n "${aw:-}" ] || fail "dragging Asset past the window's edge made no window of its own (10-asset-own-window.png)"
above "$ah" 80 || fail "the window of its own is $aw x $ah (10-asset-own-window.png)"
above "$ax" 1000 || fail "the window of its own is at $ax,$ay, not where the button was released (10-asset-own-window.png)"
"$magick" "$artifacts/10-asset-own-window.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/asset-before.png"
above "$(spread 10-asset-own-window "$ax" "$ay" "$aw" "$ah")" 0.03 \
    || fail "the window of its own shows no panel (10-asset-own-window.png)"

quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "Ctrl+Q did not end the editor"
layout_file="$XDG_CONFIG_HOME/tessary/tessary-1.6.4.ini"
cp "$layout_file" "$artifacts/layout.ini" 2>/dev/null || fail "no layout file was written"
grep -q '^Tab=right/.* window.message$' "$layout_file" || fail "the layout file does not keep Message in the right region"
grep -q '^Window=.* window.asset$' "$layout_file" || fail "the layout file does not keep Asset's window"

# --- the next start: both where they were left --------------------------------------------
start_editor second
restored() { above "$(mean "$1" 0 0 800 30)" 0.15 && [ -n "$(geometry "$own_window" || true)" ]; }
wait_for 11-restarted restored 60 || fail "the editor did not come back with Asset's own window (11-restarted.png)"
xdotool mousemove 640 500; sleep 0.3
# Asset's window where it was left, the right region's tab row as it was left, and the scene drawn
# in the emptied bottom region's room (the panels show a few frames before the view).
as_left() {
    shows_as_left "$own_window" "$ax" "$ay" "$aw" "$ah" "$work/asset-before.png" "$1" \
        && alike 05-message-docked "$1" 1024 34 256 24 300 \
        && above "$(spread "$1" 262 800 700 150)" 0.01
}
wait_for 12-restarted as_left 30 || true
check_as_left "$own_window" "$ax" "$ay" "$aw" "$ah" "$work/asset-before.png" 12-restarted \
    "Asset's window"
# The main window fills the screen again: the right region as it was left (its tab row the same,
# Message shown), the bottom region empty and its room the scene's (its grid drawn down there).
[ "$(region_diff 05-message-docked 12-restarted 1024 34 256 24)" -lt 300 ] \
    || fail "the right region's tabs are not as they were left (12-restarted.png)"
# A slow editor (a sanitizer build on a busy machine) draws the scene's new size some frames later.
bottom_scene() { above "$(spread "$1" 262 800 700 150)" 0.01; }
bottom_scene 12-restarted || wait_for 12-bottom bottom_scene 30 \
    || fail "the scene does not take the emptied bottom region's room (12-bottom.png)"

# --- Table into a window of its own from its tab's context menu -----------------------------
# Table is the second tab of the left region; its menu opens at the pointer with "Move to New
# Window" as its one item.
xdotool mousemove 120 46; sleep 0.3
xdotool click 3; sleep 0.3
menu_open() { differs 12-restarted "$1" 120 46 100 30 200; }
wait_for 13-tab-menu menu_open 20 || fail "right-clicking Table's tab opened no menu (13-tab-menu.png)"
click 160 58
table_window() { [ -n "$(geometry Table || true)" ]; }
wait_until 30 table_window || {
    shot 14-table-window
    fail "\"Move to New Window\" made no window of its own (14-table-window.png)"
}
read -r mx my mw mh <<<"$(geometry Table)"
# Over the place it showed: the left region below its tab row.
near "$mx" 0 && above "$my" 40 && above 120 "$my" && above "$mw" 200 && above "$mh" 300 \
    || fail "Table's window is at $mx,$my ${mw}x$mh, not over the left region"
xdotool mousemove 640 500; sleep 0.3
shot 14-table-window

# --- Editable's tab into that window, as a tab beside Table --------------------------------
# Editable's tab is the first of the right region's (at the top, so it is pulled down off its bar).
drag_to 1075 46 $((mx + mw / 2)) $((my + mh / 2)) 20
shot 15-editable-over-window
release
xdotool mousemove 640 500; sleep 0.3
# The window is titled after Editable, the tab it now shows; the right region lost a tab.
tabs_window() { [ -n "$(geometry Editable || true)" ]; }
wait_until 30 tabs_window || {
    shot 16-two-tabs
    fail "Editable did not become the shown tab of Table's window (16-two-tabs.png)"
}
read -r tx ty tw th <<<"$(geometry Editable)"
near "$tx" "$mx" && near "$ty" "$my" && near "$tw" "$mw" && near "$th" "$mh" \
    || fail "the window with two tabs moved: $tx,$ty ${tw}x$th, not $mx,$my ${mw}x$mh"
two_tabs() {
    differs 14-table-window "$1" "$mx" "$my" "$mw" 24 150 \
        && differs 14-table-window "$1" 1024 34 256 24 150
}
wait_for 16-two-tabs two_tabs 30 \
    || fail "Table's window or the right region's tabs did not change (16-two-tabs.png)"
# A slow editor (a sanitizer build on a busy machine) shows the window titled after Editable some
# frames before it has drawn the window's new tab and let the drop's highlight go: what the window
# shows is kept once it has stopped changing, and must still show both changes.
wait_still 16-two-tabs-still "$tx" "$ty" "$tw" "$th" 60 \
    || fail "Table's window did not stop changing (16-two-tabs-still.png)"
two_tabs 16-two-tabs-still \
    || fail "Table's window or the right region's tabs did not keep their change (16-two-tabs-still.png)"
"$magick" "$artifacts/16-two-tabs-still.png" -crop "${tw}x${th}+${tx}+${ty}" +repage "$work/tabs-before.png"

quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "Ctrl+Q did not end the editor"
cp "$layout_file" "$artifacts/layout-tabs.ini" 2>/dev/null || fail "no layout file was written"
# One window line with both panels, followed by one node of its own that holds both tabs.
awk '/^Window=/ { w = / window.table/ && / window.editable/; if (w) ++windows; next }
     w && /^Leaf=window\// { ++leaves }
     w && /^Tab=window\/.* window.(table|editable)$/ { ++tabs }
     END { exit !(windows == 1 && leaves == 1 && tabs == 2) }' "$layout_file" \
    || fail "the layout file does not keep Table and Editable as tabs of one window (layout-tabs.ini)"

# --- the next start: both tabs of that window, at its place ---------------------------------
start_editor third
tabs_back() { shows_as_left Editable "$tx" "$ty" "$tw" "$th" "$work/tabs-before.png" "$1"; }
wait_for 17-tabs-restarted tabs_back 90 || true
check_as_left Editable "$tx" "$ty" "$tw" "$th" "$work/tabs-before.png" 17-tabs-restarted \
    "The window with Table and Editable as tabs"
quit_editor
echo "PASS: Message docked in the right region by dragging its tab, Asset floated over the scene, then dragged out into a window of its own, both kept across a restart; Table sent to a window of its own from its tab's menu, Editable dragged into it as a second tab, both there as tabs at its place after a restart"
