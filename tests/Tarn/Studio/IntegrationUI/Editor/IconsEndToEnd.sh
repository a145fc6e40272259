#!/usr/bin/env bash
# Every icon of the editor is a picture: a new user signs in, makes a new project and looks at the
# tool bar, the Hierarchy, the panels' tabs and buttons, the status bar and every menu of the menu
# bar. None of them may show the question mark the UI font draws for a character it lacks. The
# question mark is taken from the running editor itself: typed into the Hierarchy's search field,
# it becomes the reference picture that every crop is searched for (text and icons as ink on the
# dark theme, so that backgrounds do not matter).
#
# Usage: IconsEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-icons-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-icons-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# The ink of a crop of a screenshot (light text and icons white, everything else black): name x y
# w h output.
ink() {
    "$magick" "$artifacts/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray ${7:-} -threshold 50% "$6"
}
# How far the crop is, where it best matches, from the reference mark: the root mean square of
# the two inks there (0 the same, 1 the opposite; one pixel of the 7 x 10 mark in 70 is about
# 0.12): name x y w h [extra options of the crop].
mark_distance() {
    local crop="$work/crop-$1-$2-$3.png" n
    ink "$1" "$2" "$3" "$4" "$5" "$crop" "${6:-}"
    n="$(/usr/bin/compare -metric RMSE -dissimilarity-threshold 1 -subimage-search "$crop" \
            "$work/mark.png" null: 2>&1 || true)"
    [[ "$n" =~ \(([0-9.e-]+)\) ]] || fail "no match measure for $1 ($n)"
    echo "${BASH_REMATCH[1]}"
}
# Fails when the crop shows the question mark (fewer than four pixels of the mark differ): name x
# y w h what.
no_mark() {
    local d
    d="$(mark_distance "$1" "$2" "$3" "$4" "$5")"
    echo "$6: $d from the question mark at best"
    above "$d" 0.25 || fail "$6 shows a question mark ($1.png, $4 x $5 at $2, $3)"
}
# The search for the mark takes seconds a crop, and the screenshot it reads stays as it is: each
# runs beside the steps that follow, as no_mark's arguments, and checked_marks waits for them all
# and fails as the first of them that failed.
mark_checks=()
no_mark_aside() {
    local out="$work/mark-check-${#mark_checks[@]}.txt"
    (no_mark "$@" >"$out" 2>&1) &
    mark_checks+=("$!:$out")
}
checked_marks() {
    local check pid out failed=""
    for check in "${mark_checks[@]}"; do
        pid="${check%%:*}" out="${check#*:}"
        if wait "$pid"; then
            cat "$out"
        else
            grep -v '^FAIL: ' "$out" || true
            [ -n "$failed" ] || failed="$(sed -n 's/^FAIL: //p' "$out" | head -n1)"
        fi
    done
    [ -z "$failed" ] || fail "$failed"
}

# Opens a menu of the menu bar, however short: clicks its title and waits until the region under
# it changes (the shared helper waits for a change the size of the Asset menu, larger than the
# two short entries of Tools): title x.
open_short_menu() {
    local x="$1" d
    shot menu-before
    click "$x" 16
    for _ in $(seq 30); do
        shot menu-after
        d="$(region_diff menu-before menu-after $((x - 30)) 28 200 120)"
        if [[ "$d" =~ ^[0-9]+$ ]] && [ "$d" -gt 400 ]; then
            sleep 0.2
            return 0
        fi
        sleep 0.3
    done
    return 1
}

sign_in icons
new_project

# --- the reference: a question mark typed into the Hierarchy's search field -----------------
search_x=120 search_y=78
shot 03-field-empty
click "$search_x" "$search_y"
type_text "?"
click 120 900 # the empty part of the Hierarchy: the field gives up the keyboard and its caret
sleep 1
shot 04-field-mark
# The typed mark: where the field's row changed.
"$magick" "$artifacts/03-field-empty.png" -crop 200x24+30+66 +repage "$work/fa.png"
"$magick" "$artifacts/04-field-mark.png" -crop 200x24+30+66 +repage "$work/fb.png"
box="$("$magick" "$work/fa.png" "$work/fb.png" -compose difference -composite -colorspace Gray \
        -threshold 5% -format '%@' info:)"
[[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "the typed mark did not show ($box)"
mark_w="${BASH_REMATCH[1]}" mark_h="${BASH_REMATCH[2]}"
mark_x=$((30 + BASH_REMATCH[3])) mark_y=$((66 + BASH_REMATCH[4]))
[ "$mark_w" -ge 3 ] && [ "$mark_w" -le 14 ] && [ "$mark_h" -ge 6 ] && [ "$mark_h" -le 20 ] ||
    fail "the typed mark is $box, not one character"
# With a pixel of background around it, so that it matches a mark standing on its own. The field
# draws it dimmer than labels: its contrast is stretched first.
ink 04-field-mark $((mark_x - 1)) $((mark_y - 1)) $((mark_w + 2)) $((mark_h + 2)) "$work/mark.png" \
    -auto-level
cp "$work/mark.png" "$artifacts/reference-mark.png"
# The search finds the mark where it was typed.
d="$(mark_distance 04-field-mark $((mark_x - 6)) $((mark_y - 6)) $((mark_w + 12)) $((mark_h + 12)) \
        -auto-level)"
above 0.05 "$d" || fail "the reference search does not find the typed mark ($d)"

# Back to the full Hierarchy.
click "$search_x" "$search_y"
key ctrl a
key BackSpace
click 120 900
sleep 1

# --- the editor frame -----------------------------------------------------------------------
shot 05-editor
no_mark_aside 05-editor 255 34 770 30 "the tool bar"
no_mark_aside 05-editor 0 34 255 560 "the Hierarchy"
no_mark_aside 05-editor 1025 34 255 25 "the Editable and History tabs"
no_mark_aside 05-editor 255 755 770 50 "the Message and Asset panels' tabs and buttons"
no_mark_aside 05-editor 1050 995 230 29 "the status bar"

# --- every menu of the menu bar -------------------------------------------------------------
for menu in "96 File" "148 Edit" "205 View" "266 Asset" "327 Tools" "395 Window" "460 User" "518 Help"; do
    read -r x title <<<"$menu"
    xdotool mousemove 640 500; sleep 0.3
    open_short_menu "$x" || fail "the $title menu did not open"
    shot "06-menu-$title"
    no_mark_aside "06-menu-$title" $((x - 40)) 26 330 420 "the $title menu"
    key Escape
    sleep 0.5
done

quit_editor
checked_marks
