#!/usr/bin/env bash
# Docking as an author meets it, on a virtual X server of its own (1280 x 1024): after signing
# in, the Message panel's tab is dragged from the bottom region to the right region (the right
# region shows where it will land while the button is held) and let go there: it becomes the
# shown tab of the right region. The Asset panel's tab is then dragged out of the bottom region
# and let go over the scene: it floats there. The main window fills the screen, so it is made
# narrower (as a person drags its edge) and Asset's tab is dragged past its right edge: Asset gets
# a native window of its own, left where the button is released. Ctrl+Q quits; the next start
# shows both where they were left: Message as the shown tab of the right region, Asset in its own
# window at the same place and size, the bottom region empty.
#
# Usage: DockingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-docking-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-docking-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# Presses at a point, moves in small steps (leaving the tab's panel area upwards first, as a hand
# does when it pulls a tab away) to another one and holds there: x y x2 y2.
drag_to() {
    local x="$1" y="$2" tx="$3" ty="$4" i
    xdotool mousemove "$x" "$y"; sleep 0.3
    xdotool mousedown 1; sleep 0.3
    for i in 1 2 3 4; do xdotool mousemove "$x" $((y - i * 20)); sleep 0.1; done
    local sx="$x" sy=$((y - 80))
    for i in $(seq 1 12); do
        xdotool mousemove $((sx + (tx - sx) * i / 12)) $((sy + (ty - sy) * i / 12)); sleep 0.1
    done
    sleep 0.8
}
release() { xdotool mouseup 1; sleep 0.3; }
# The id of the first mapped window whose title starts with the text (empty when none).
window_id() {
    xwininfo -root -tree | awk -v t="\"$1" 'index($0, t) && !/unmapped/ { print $1; exit }'
}
# The geometry of the first mapped window whose title starts with the text: "x y width height".
geometry() {
    local id
    id="$(window_id "$1")"
    [ -n "$id" ] || return 1
    xwininfo -id "$id" | awk '/Map State:/ {m=$3} /Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
        END {if (m == "IsViewable") print x, y, w, h; else exit 1}'
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 4 && d >= -4) }'; }
own_window="Studio Subwindow"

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
# (which still starts at x 256), then its tab is pulled past the main window's right edge and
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
drag_to 700 408 500 860
release
asset_back() { differs 07-narrower "$1" 256 752 300 24 300; }
wait_for 08-asset-back asset_back 30 || true
[ "$(region_diff 07-narrower 08-asset-back 256 752 300 24)" -gt 300 ] \
    || fail "Asset did not go back into the bottom region (08-asset-back.png)"
drag_to 290 764 1150 560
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
# Asset's window where it was left, the right region's tab row as it was left.
as_left() {
    local x y w h
    read -r x y w h <<<"$(geometry "$own_window" || true)"
    [ -n "${h:-}" ] && near "$x" "$ax" && near "$y" "$ay" && near "$w" "$aw" && near "$h" "$ah" \
        && alike 05-message-docked "$1" 1024 34 256 24 300 \
        && [ "$(/usr/bin/compare -metric AE -fuzz 8% "$work/asset-before.png" \
                "$artifacts/$1.png[${aw}x${ah}+${ax}+${ay}]" null: 2>&1 | cut -d' ' -f1)" -lt $((aw * ah / 10)) ] \
            2>/dev/null
}
wait_for 12-restarted as_left 30 || true
read -r bx by bw bh <<<"$(geometry "$own_window")"
near "$bx" "$ax" && near "$by" "$ay" && near "$bw" "$aw" && near "$bh" "$ah" \
    || fail "Asset's window came back at $bx,$by ${bw}x$bh, not $ax,$ay ${aw}x$ah (12-restarted.png)"
"$magick" "$artifacts/12-restarted.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/asset-after.png"
d="$(/usr/bin/compare -metric AE -fuzz 8% "$work/asset-before.png" "$work/asset-after.png" null: 2>&1 || true)"
[ "${d%% *}" -lt $((aw * ah / 10)) ] 2>/dev/null \
    || fail "Asset's window does not show the Asset panel again ($d pixels differ, 12-restarted.png)"
# The main window fills the screen again: the right region as it was left (its tab row the same,
# Message shown), the bottom region empty.
[ "$(region_diff 05-message-docked 12-restarted 1024 34 256 24)" -lt 300 ] \
    || fail "the right region's tabs are not as they were left (12-restarted.png)"
! above "$(spread 12-restarted 262 756 338 20)" 0.02 \
    || fail "the bottom region is not empty after the restart (12-restarted.png)"
quit_editor
echo "PASS: Message docked in the right region by dragging its tab, Asset floated over the scene, then dragged out into a window of its own, both kept across a restart"
