#!/usr/bin/env bash
# The editor end to end, as an author uses it, on a virtual X server of its own (1280 x 1024):
# a local content server with one account; the editor shows the sign-in form alone; signing in
# with the keyboard brings up the editor frame (menu bar, tool bar, status bar, docked panels);
# File > New makes the default project; Ctrl+S saves it through the save dialog; the saved text
# is the default project's; File > Quit ends the editor; the next start restores the session without the form,
# and the project reopens from File > Open Recent.
#
# Usage: EditorSessionEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
editor="$build/src/Tarn/Studio/IntegrationUI/tessary"
server="$build/src/Server/tessary-server"
artifacts="$build/e2e-artifacts"
magick=/usr/bin/convert   # ImageMagick's own, whatever else PATH holds
for tool in Xvfb xdotool xwininfo import /usr/bin/compare "$magick" "$editor" "$server"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
rm -rf "$artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    import -window root "$artifacts/failure.png" 2>/dev/null || true
    cp "$work"/*.log "$artifacts/" 2>/dev/null || true
    exit 1
}

# --- the X server ------------------------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# --- the content server and its account --------------------------------------------------
email="me@localhost"
password="e2e-$(head -c 6 /dev/urandom | base64 | tr -d '/+=')"
printf '%s\n' "$password" | "$server" add-user "$email" --data "$work/server" >/dev/null
"$server" --data "$work/server" --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
pids+=($!)
address=""
for _ in $(seq 100); do
    address="$(sed -n 's|^tessary-server: listening on \(http://[^/]*\)/tessary-server.*$|\1|p' "$work/server.log")"
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || fail "the content server did not start"

# --- helpers ------------------------------------------------------------------------------
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$work/projects"
editor_pid=""
start_editor() {
    (cd "$work" && TESSARY_SERVER="$address" TESSARY_HEADLESS=1 exec "$editor" >"$work/editor-$1.log" 2>&1) &
    editor_pid=$!
    pids+=("$editor_pid")
}
shot() { import -window root "$artifacts/$1.png"; }
# Mean brightness (0-1) of a region of the last screenshot: x y width height.
mean() { "$magick" "$artifacts/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:mean]' info:; }
# Standard deviation (0-1): how much a region varies (text and lines against a plain fill).
spread() { "$magick" "$artifacts/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
click() {
    xdotool mousemove "$1" "$2"; sleep 0.2
    xdotool mousedown 1; sleep 0.25; xdotool mouseup 1; sleep 0.5
}
key() {
    # Held over several frames: the UI reads key states once per frame.
    local keys=("$@")
    for k in "${keys[@]}"; do xdotool keydown "$k"; done
    sleep 0.3
    for ((i = ${#keys[@]} - 1; i >= 0; i--)); do xdotool keyup "${keys[$i]}"; done
    sleep 0.5
}
# Opens a menu of the menu bar: clicks its title and waits until the menu shows below it (the
# region under the title changes), as slow frames may take a while.
open_menu() {
    local x="$1"
    shot menu-before
    click "$x" 16
    for _ in $(seq 40); do
        shot menu-after
        local changed
        "$magick" "$artifacts/menu-before.png" -crop "200x280+$((x - 30))+40" +repage "$work/a.png"
        "$magick" "$artifacts/menu-after.png" -crop "200x280+$((x - 30))+40" +repage "$work/b.png"
        changed="$(/usr/bin/compare -metric AE -fuzz 8% "$work/a.png" "$work/b.png" null: 2>&1 || true)"
        changed="${changed%% *}"
        if [[ "$changed" =~ ^[0-9]+$ ]] && [ "$changed" -gt 3000 ]; then
            sleep 0.5
            return 0
        fi
        sleep 0.5
    done
    return 1
}
# Waits until a screenshot satisfies a check function (name, tries).
wait_for() {
    local name="$1" check="$2" tries="${3:-60}"
    for _ in $(seq "$tries"); do
        shot "$name"
        if "$check" "$name"; then return 0; fi
        sleep 0.5
    done
    return 1
}
# The sign-in form alone: the form's texts and fields in the middle, over the plain landing
# background (no menu bar texts, no panels).
is_sign_in() {
    above "$(spread "$1" 460 380 360 300)" 0.05 && ! above "$(spread "$1" 0 0 1280 30)" 0.035 \
        && ! above "$(spread "$1" 0 60 250 260)" 0.035
}
# The editor frame: menu bar (with its texts), status bar, the left and bottom panels, and the
# tool bar above the view.
is_editor() {
    above "$(mean "$1" 0 0 1280 30)" 0.15 && above "$(spread "$1" 0 0 600 30)" 0.03 \
        && above "$(mean "$1" 0 994 1280 30)" 0.05 \
        && above "$(spread "$1" 0 60 250 260)" 0.05 && above "$(spread "$1" 260 760 370 40)" 0.03 \
        && above "$(spread "$1" 260 34 500 30)" 0.03
}

# --- first start: sign in ----------------------------------------------------------------
start_editor first
wait_for 01-sign-in is_sign_in 120 || fail "the sign-in form did not appear alone"
click 640 483
xdotool type --delay 60 "$email"; sleep 1
click 640 551
xdotool type --delay 60 "$password"; sleep 1
key Return
wait_for 02-editor is_editor 60 || fail "the editor frame did not appear after signing in"

# --- File > New, then Ctrl+S through the save dialog -------------------------------------
open_menu 96 || fail "the File menu did not open"
click 90 50
sleep 2
xdotool mousemove 640 500
key ctrl s
dialog=""
for _ in $(seq 60); do
    dialog="$(xdotool search --name 'Save Project As' 2>/dev/null | head -n1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.5
done
[ -n "$dialog" ] || fail "Ctrl+S on a new project did not open the save dialog"
sleep 1
shot 03-save-dialog
xdotool mousemove 500 300
xdotool windowfocus --sync "$dialog"
sleep 0.3
saved="$work/projects/first.tsproj"
xdotool type --delay 20 "$saved"; sleep 0.3
xdotool key Return
for _ in $(seq 60); do [ -s "$saved" ] && break; sleep 0.5; done
[ -s "$saved" ] || fail "the project was not saved"
python3 - "$saved" <<'EOF' || fail "the saved project is not the default project"
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
assert text.startswith('{\n    "type": "Project"'), "layout of the file"
assert "\r" not in text and text.endswith("}"), "line ends"
value = json.loads(text)
assert value["name"] == "Indoor Template" and value["version"] == 2, "project"
assert [s["name"] for s in value["stages"]] == ["Stage"], "stages"
layers = [(l["id"], l["name"]) for l in value["stages"][0]["layers"]]
assert layers == [(2, "Reference"), (3, "Ground"), (4, "Block"), (5, "Sector"), (6, "Object"),
                  (7, "Facility"), (14, "Misc"), (8, "POI"), (9, "Route"), (10, "3D Object"),
                  (11, "Map Object"), (12, "Street View"), (13, "Labeling")], layers
assert value["meta"]["client"] == "1.6.4-4", "client version"
EOF
sleep 1
shot 04-saved

# --- quit: File > Quit ----------------------------------------------------------------------
open_menu 96 || fail "the File menu did not open"
click 88 317
for _ in $(seq 60); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$editor_pid" 2>/dev/null && fail "File > Quit did not end the editor"
wait "$editor_pid" || fail "the editor ended with an error"
preference="$XDG_CONFIG_HOME/tessary/tessary-1.6.4.preference"
grep -q '"c": "[^"]' "$preference" || fail "no stored session in $preference"
grep -q "$saved" "$preference" || fail "the saved project is not in the recent list"
[ "$(stat -c %a "$preference")" = 600 ] || fail "the preference file is readable by others"

# --- second start: the session is restored, the project reopens from the recent list -------
start_editor second
wait_for 05-restored is_editor 120 || fail "the stored session was not restored"
open_menu 96 || fail "the File menu did not open"
click 113 125
sleep 1
shot 06-open-recent
xdotool mousemove 360 125; sleep 1
click 360 125
title=""
for _ in $(seq 60); do
    title="$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(Tessary[^"]*\)".*/\1/p' | head -n1)"
    [ "$title" = "Tessary - first.tsproj" ] && break
    sleep 0.5
done
shot 07-reopened
[ "$title" = "Tessary - first.tsproj" ] || fail "the project did not reopen from the recent list (title '$title')"
xdotool mousemove 640 500
key ctrl q
for _ in $(seq 60); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$editor_pid" 2>/dev/null && fail "the second editor did not end"
cp "$work"/*.log "$artifacts/" 2>/dev/null || true
echo "PASS: sign-in, editor frame, new project, save, quit, restored session, reopened project"
