#!/usr/bin/env bash
# The editor end to end, as an author uses it, on a virtual X server of its own (1280 x 1024):
# a local content server with one account; the editor shows the sign-in form alone; signing in
# with the keyboard brings up the editor frame (menu bar, tool bar, status bar, docked panels);
# Window > Visual FSM opens the state-machine editor, which without machines read shows its
# "No TSPROJ Loaded" box;
# File > New makes the default project; the stage clicked in the hierarchy is renamed in the
# Editable panel, Ctrl+Z gives its name back and Ctrl+Y renames it again; Ctrl+S saves through the
# save dialog, and the saved text is the default project's with the final stage name; File > Quit
# ends the editor; the next start restores the session without the form,
# and the project reopens from File > Open Recent.
#
# Usage: EditorSessionEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# --- first start: sign in ----------------------------------------------------------------
sign_in first

# --- Window > Visual FSM: the state-machine editor opens; with no project file's machines read it
# shows only the "No TSPROJ Loaded" box, whose Confirm closes the editor again -----------------
# While the box is open the modal dims the frame around it (the dark view turns grey).
fsm_box_shown() { above "$(mean "$1" 700 300 100 60)" 0.25 && ! above "$(mean "$1" 490 470 300 60)" 0.25; }
fsm_box_gone() { ! above "$(mean "$1" 700 300 100 60)" 0.25; }
open_menu 395 || fail "the Window menu did not open"
click 395 254
wait_for 02-fsm-placeholder fsm_box_shown 30 || fail "Window > Visual FSM did not show the No TSPROJ Loaded box"
click 728 556
wait_for 02-fsm-closed fsm_box_gone 30 || fail "confirming the No TSPROJ Loaded box did not close the editor"

# --- File > New, then Ctrl+S through the save dialog -------------------------------------
open_menu 96 || fail "the File menu did not open"
click 90 50
sleep 2

# --- the Editable panel: the stage clicked in the hierarchy is renamed, Ctrl+Z and Ctrl+Y -------
# The stage inspector's name field, cut from a screenshot into the work folder.
name_field() { shot "$1"; "$magick" "$artifacts/$1.png" -crop 150x20+1032+155 +repage "$work/$1.png"; }
same_field() {
    local d
    d="$(/usr/bin/compare -metric AE -fuzz 8% "$work/$1.png" "$work/$2.png" null: 2>&1 || true)"
    d="${d%% *}"
    [[ "$d" =~ ^[0-9]+$ ]] && [ "$d" -lt 20 ]
}
click 40 71
sleep 1.5
name_field 03-stage-selected
click 1100 165
key ctrl a
xdotool type --delay 60 "Lobby"; sleep 0.5
click 1150 700
sleep 1.5
name_field 03-renamed
same_field 03-stage-selected 03-renamed && fail "typing into the Editable panel did not rename the stage"
xdotool mousemove 640 500
key ctrl z
sleep 1.5
name_field 03-undone
same_field 03-stage-selected 03-undone || fail "Ctrl+Z did not give the stage its name back"
key ctrl y
sleep 1.5
name_field 03-redone
same_field 03-renamed 03-redone || fail "Ctrl+Y did not rename the stage again"

saved="$work/projects/first.tsproj"
save_project_as "$saved"
python3 - "$saved" <<'EOF' || fail "the saved project is not the default project"
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
assert text.startswith('{\n    "type": "Project"'), "layout of the file"
assert "\r" not in text and text.endswith("}"), "line ends"
value = json.loads(text)
assert value["name"] == "Indoor Template" and value["version"] == 2, "project"
assert [s["name"] for s in value["stages"]] == ["Lobby"], "stages (renamed in the Editable panel)"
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
echo "PASS: sign-in, editor frame, state-machine editor box, new project, rename with undo and redo, save, quit, restored session, reopened project"
