#!/usr/bin/env bash
# The editor end to end, as an author uses it, on a virtual X server of its own (1280 x 1024):
# a local content server with one account; the editor shows the sign-in form alone; signing in
# with the keyboard brings up the editor frame (menu bar, tool bar, status bar, docked panels);
# Window > Visual FSM opens the state-machine editor, which without machines read shows its
# "No TSPROJ Loaded" box;
# File > New makes the default project; the stage clicked in the hierarchy is renamed in the
# Editable panel, Ctrl+Z gives its name back and Ctrl+Y renames it again; Ctrl+S saves through the
# save dialog, and the saved text is the default project's with the final stage name; File > Quit
# ends the editor; the next start restores the session without the form, and the project reopens
# from File > Open Recent. In it a layer is dragged above another in the Hierarchy, a second stage
# is added (named in the New Stage popup) and the first merged into it from its right-click menu,
# and a model file is imported in the asset browser and dropped on the 3-D view (the saved project
# holds its item); each step undoes with Ctrl+Z.
#
# Usage: EditorSessionEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

# --- first start: sign in ----------------------------------------------------------------
sign_in first

# --- Window > Visual FSM: the state-machine editor opens over the views (the project made at
# start-up carries an empty machine project: "Create New FSM" shows), and the same menu entry
# closes it again ---------------------------------------------------------------------------------
# The reference picture once the perspective view shows its grid (a slow first frame may still
# leave it black).
view_drawn() { above "$(mean "$1" 400 200 400 300)" 0.05; }
wait_for 02-editor view_drawn 30 || fail "the perspective view was not drawn"
fsm_shown() { [ "$(region_diff 02-editor "$1" 380 120 800 500)" -gt 20000 ] 2>/dev/null; }
fsm_gone() { [ "$(region_diff 02-editor "$1" 380 120 800 500)" -lt 4000 ] 2>/dev/null; }
open_menu 395 || fail "the Window menu did not open"
click 395 254
wait_for 02-fsm-open fsm_shown 30 || fail "Window > Visual FSM did not open the state-machine editor"
open_menu 395 || fail "the Window menu did not open again"
click 395 254
wait_for 02-fsm-closed fsm_gone 30 || fail "Window > Visual FSM did not close the state-machine editor"

# --- File > New, then Ctrl+S through the save dialog -------------------------------------
new_project

# --- the Editable panel: the stage clicked in the hierarchy is renamed, Ctrl+Z and Ctrl+Y -------
# The stage inspector's name field, cut from a screenshot into the work folder.
name_field() { "$magick" "$artifacts/$1.png" -crop 150x20+1032+155 +repage "$work/$1.png"; }
# The field shows a name (text on its fill; an empty inspector is plain there).
name_shown() { above "$(spread "$1" 1032 155 150 20)" 0.04 && name_field "$1"; }
# The field shows the whole of a name other than the first.
name_changed() { settled_change name_field 03-stage-selected "$1"; }
name_is() { name_field "$1" && same_field "$2" "$1"; }
name_back() { name_is "$1" 03-stage-selected; }
name_again() { name_is "$1" 03-renamed; }
click 60 110
wait_for 03-stage-selected name_shown || fail "clicking the stage did not show its name in the Editable panel"
click 1100 165
key ctrl a
type_text "Lobby"
click 1150 700
wait_for 03-renamed name_changed || fail "typing into the Editable panel did not rename the stage"
xdotool mousemove 640 500
key ctrl z
wait_for 03-undone name_back || fail "Ctrl+Z did not give the stage its name back"
key ctrl y
wait_for 03-redone name_again || fail "Ctrl+Y did not rename the stage again"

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
shot 04-saved

# --- quit: File > Quit ----------------------------------------------------------------------
open_menu 96 || fail "the File menu did not open"
click 88 346
for _ in $(seq 150); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.2; done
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
# The recent list opens beside the File menu, its first entry level with Open Recent.
recent_shown() { differs menu-after "$1" 270 112 180 26 300; }
wait_for 06-open-recent recent_shown 30 || fail "Open Recent did not show the recent list"
xdotool mousemove 360 125; sleep 0.3
click 360 125
title=""
for _ in $(seq 150); do
    title="$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(Tessary[^"]*\)".*/\1/p' | head -n1)"
    [ "$title" = "Tessary - first.tsproj" ] && break
    sleep 0.2
done
shot 07-reopened
[ "$title" = "Tessary - first.tsproj" ] || fail "the project did not reopen from the recent list (title '$title')"

# --- the editor's windows on the reopened project -----------------------------------------
# Hierarchy rows (stage 110, Reference 143, Ground 176, one row every 33 pixels) and the asset
# browser's first entry (693, 852) as the default layout places them.
# A right click as a person makes it (the pointer brought in from beside the spot).
right_click() {
    xdotool mousemove "$(($1 + 4))" "$2"; sleep 0.3; xdotool mousemove "$1" "$2"; sleep 0.3
    xdotool click 3; sleep 0.3
}
save_now() { save_from_menu "$work/editor-second.log"; }
undo() {
    xdotool mousemove 640 500; sleep 0.3
    key ctrl z; sleep 0.5
}
cat >"$work/check.py" <<'PY'
import json, sys
path, what = sys.argv[1], sys.argv[2]
value = json.load(open(path, encoding="utf-8"))
stages = [s["name"] for s in value["stages"]]
layers = [l["name"] for l in value["stages"][0]["layers"]]
if what == "order":
    assert layers[:2] == sys.argv[3].split(","), layers
elif what == "stages":
    assert stages == sys.argv[3].split(","), stages
    if len(sys.argv) > 4:
        assert len(value["stages"][0]["layers"]) == int(sys.argv[4]), len(value["stages"][0]["layers"])
elif what == "item":
    items = [i["type"] for s in value["stages"] for l in s["layers"] if l["name"] == sys.argv[3]
             for i in l.get("items", [])]
    assert items == [sys.argv[4]], items
elif what == "asset":
    assert [a["name"] for a in value["assets"]] == [sys.argv[3]], value["assets"]
PY
check() { python3 "$work/check.py" "$saved" "$@" || fail "saved project: $*"; }
click 47 48   # the Hierarchy tab
shot 08-hierarchy

# Ground dragged above Reference; Ctrl+Z puts it back.
drag 90 176 90 136
shot 09-layer-dragged
save_now
check order Ground,Reference
undo
save_now
check order Reference,Ground

# A second stage from the New Stage popup, named there, then the first stage merged into it; Ctrl+Z
# splits them.
shot 10-before-popup
click 238 77
popup_shown() { differs 10-before-popup "$1" 540 460 200 130 2000; }
wait_for 10-new-stage popup_shown || fail "the New Stage popup did not open"
click 637 494   # the popup's name field
type_text "Annex"
click 721 570
popup_gone() { alike 10-before-popup "$1" 540 460 200 130 500; }
wait_for 10-stage-added popup_gone || fail "the New Stage popup did not close"
save_now
check stages "Lobby,Annex"
shot 10-before-menu
right_click 60 110
menu_shown() { [ "$(region_diff 10-before-menu "$1" 60 100 140 90)" -gt 500 ] 2>/dev/null; }
wait_for 10-menu-open menu_shown 30 || fail "the stage's right-click menu did not open"
# The pointer rests on Merge Into until the stages to merge into show beside it.
xdotool mousemove 125 178
merge_shown() { differs 10-menu-open "$1" 205 160 80 25 100; }
wait_for 10-merge-menu merge_shown 30 || fail "Merge Into did not show the stages"
xdotool mousemove 200 178; sleep 0.3
click 245 172
# The menu closes and the merged stage's row goes.
merged() { differs 10-merge-menu "$1" 60 100 260 100 800; }
wait_for 11-merged merged || fail "merging the stage changed nothing in the Hierarchy"
save_now
check stages "Annex" 13
undo
save_now
check stages "Lobby,Annex"

# A model file imported from the asset browser's folder column and dropped on the 3-D view makes
# an item in the current stage's object layer (its row appears); Ctrl+Z takes it away again.
write_triangle_glb "$work/projects/tri.glb"
shot 12-before-browser
click 1001 797   # browser mode
browser_shown() { differs 12-before-browser "$1" 650 820 100 70 100; }
wait_for 12-browser browser_shown || fail "the asset browser's folder column did not show"
right_click 693 852
entry_menu() { differs 12-browser "$1" 700 850 120 30 200; }
wait_for 12-entry-menu entry_menu 30 || fail "the file's right-click menu did not open"
click 750 862    # Import Asset
# The file, listed as an asset now, shows as one (its name no longer dimmed).
imported() { differs 12-browser "$1" 650 820 40 70 30; }
wait_for 12-imported imported || fail "Import Asset did not make the file an asset"
save_now
check asset tri.glb
shot 12-before-drop
drag_asset 693 852 700 600
# The rows below the object layer move down by one row and back (the current layer's highlight
# above them follows the selection, so it is left out).
row_added() { differs 12-before-drop "$1" 0 560 250 60 300; }
row_gone() { alike 12-before-drop "$1" 0 560 250 60 300; }
wait_for 13-dropped row_added || fail "the dropped model shows no row in the Hierarchy ($(region_diff 12-before-drop 13-dropped 0 560 250 60))"
save_now
check item "3D Object" ModelItem
undo
wait_for 14-drop-undone row_gone || fail "Ctrl+Z did not take the dropped model away ($(region_diff 12-before-drop 14-drop-undone 0 560 250 60))"
save_now   # nothing left unsaved for the quit below
xdotool mousemove 640 500
key ctrl q
for _ in $(seq 60); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$editor_pid" 2>/dev/null && fail "the second editor did not end"
cp "$work"/*.log "$artifacts/" 2>/dev/null || true
echo "PASS: sign-in, editor frame, state-machine editor, new project, rename with undo and redo, save, quit, restored session, reopened project, hierarchy drag, stage merge, asset drop"
