#!/usr/bin/env bash
# Previewing a route in the running editor, as an author does it, on a virtual X server of its
# own: after signing in, Ctrl+O opens a project whose route layer is a loop west - north-west -
# north-east - east with no way straight across; the top view fills the window (Ctrl+2), "I"
# chooses the path-finding mode, a click near the west end sets the start and a click near the
# east end the end, and Return asks for the route: it is drawn in the route colour up along the
# loop's north side, and nothing of it crosses the middle straight from start to end.
#
# Usage: PathFindingEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-route-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-route-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"
fixture="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../data/Studio" && pwd)/RouteLoop.tsproj"
cp "$fixture" "$work/projects/route.tsproj"

sign_in route
open_project_file "$work/projects/route.tsproj"
xdotool mousemove 900 690
sleep 0.3
key ctrl 2
# The top view's light ground over the whole view area.
top_view() { above "$(mean "$1" 300 150 300 120)" 0.2; }
wait_for 03-opened top_view 30 || fail "Ctrl+2 did not show the top view"

# The loop as the top view shows it: W (681, 393) on the left, NW (780, 296) at the top, NE
# (877, 393) on the right, E (780, 491) at the bottom; the side from W to E is missing. The
# regions are boxes around the middles of the three sides the route takes, and of the missing one.
sides=("north-west 718 332 24 24" "north-east 816 332 24 24" "south-east 816 430 24 24")
across="718 430 24 24"

key i
# Pixels near a colour in a region of a screenshot: name colour x y width height.
colour_pixels() {
    "$magick" "$artifacts/$1.png" -crop "$5x$6+$3+$4" +repage -fuzz 10% \
        -fill black +opaque "$2" -fill white -opaque "$2" \
        -colorspace Gray -format '%[fx:round(mean*w*h)]' info:
}
# Which endpoint the next tap sets, from the Path Finder panel: the row button of the target is
# blue for the start, red for the end; 2 when neither is lit.
pick_target() {
    shot "$1"
    if [ "$(colour_pixels "$1" 'rgb(64,64,255)' 1257 185 20 62)" -gt 200 ]; then echo 0
    elif [ "$(colour_pixels "$1" 'rgb(255,64,64)' 1257 258 20 62)" -gt 200 ]; then echo 1
    else echo 2; fi
}
# Taps on open ground below W and E, clear of the floating Street Viewer window (on a node or
# an edge the plan takes them): one ordinary click each, after which the target moves on.
tap_until() {
    local x="$1" y="$2" target="$3" name="$4"
    xdotool mousemove "$x" "$y"; sleep 0.3
    click "$x" "$y"
    for _ in $(seq 45); do
        [ "$(pick_target "$name")" = "$target" ] && return 0
        sleep 0.3
    done
    return 1
}
# The Path Finder panel shows once the mode is on, waiting for the start.
for _ in $(seq 45); do
    [ "$(pick_target 04-path-finding-mode)" = 0 ] && break
    sleep 0.3
done
[ "$(pick_target 04-path-finding-mode)" = 0 ] || fail "the path-finding mode does not wait for the start"
tap_until 688 442 1 05-start || fail "a tap did not set the start"
tap_until 770 522 2 05-endpoints || fail "a tap did not set the end"
for side in "${sides[@]}"; do
    read -r name x y w h <<<"$side"
    n="$(colour_pixels 05-endpoints "rgb(30,144,255)" "$x" "$y" "$w" "$h")"
    [ "$n" -eq 0 ] || fail "route colour on the $name side before any route was asked for ($n pixels)"
done
key Return
# The route shows along the three sides at once, in the frame after it was found.
route_drawn() {
    local side name x y w h
    for side in "${sides[@]}"; do
        read -r name x y w h <<<"$side"
        [ "$(colour_pixels "$1" "rgb(30,144,255)" "$x" "$y" "$w" "$h")" -ge 4 ] || return 1
    done
}
wait_for 06-route route_drawn 30 || true
for side in "${sides[@]}"; do
    read -r name x y w h <<<"$side"
    n="$(colour_pixels 06-route "rgb(30,144,255)" "$x" "$y" "$w" "$h")"
    echo "$name side: $n pixels of the route colour"
    [ "$n" -ge 4 ] || fail "the route is not drawn along the $name side ($n pixels)"
done
read -r x y w h <<<"$across"
n="$(colour_pixels 06-route "rgb(30,144,255)" "$x" "$y" "$w" "$h")"
[ "$n" -eq 0 ] || fail "the route cuts straight across where the graph has no edge ($n pixels)"

quit_editor
echo "PASS: the route from a start to an end clicked in the path-finding mode is drawn along the graph"
