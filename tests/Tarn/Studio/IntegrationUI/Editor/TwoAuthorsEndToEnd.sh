#!/usr/bin/env bash
# Two authors of one project, each with an editor, a home folder and a virtual X server of their
# own, on one content server over HTTP. Ada draws two rooms and a POI, uploads the project and
# shares it with Bob on the server's accounts page (in Debian's headless Chromium); Bob's editor
# downloads it. Both then edit it from that same version: Ada moves room 1 by 5 m (Edit > Move By)
# and adds a POI, and uploads; Bob renames room 2, deletes the POI and adds a route node, and
# uploads after her. Bob's upload is refused before any file is sent, the dialog naming Ada's
# newer version and offering Merge: Merge downloads her version, merges his changes with hers (no
# conflict) and the dialog offers the upload of the merged project, which Bob submits. Ada
# downloads over her project: all five changes are in it, and it holds exactly the objects one
# author making all five would save (object order aside), as Bob's merged file does. Then both
# move room 1, each otherwise: Bob's upload is refused again, and Merge lists room 1 with his
# position and hers side by side; "Theirs" gives it Ada's position, one undo gives back his
# project exactly as he saved it before the merge, and a merge again with "Mine" keeps his.
#
# Usage: TwoAuthorsEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-two-authors-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-two-authors-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/EndToEndSupport.sh"
plan() { python3 "$here/EndToEndPlan.py" "$@"; }
expect() { plan check "$work/$1.tsproj" "$2" || fail "after $1: $2"; }

# Accounts of localhost are staff: the Sync menu shows, and Ada may use the accounts page.
export TESSARY_STAFF_DOMAIN=localhost
ada_folder="$work/projects/ada"
bob_folder="$work/projects/bob"
mkdir -p "$ada_folder" "$bob_folder" "$work/bob-x" "$work/home-bob"

# --- two authors: each a display, a home and an editor of their own -------------------------
ada_display="$DISPLAY" ada_home="$HOME" ada_email="$email" ada_password="$password" ada_pid=""
own_display "$work/bob-x" || fail "Bob's X server did not start"
pids+=("$own_display_pid")
bob_display="$DISPLAY" bob_home="$work/home-bob" bob_email="bob@localhost" bob_password=""
bob_pid=""
# Makes the author the one the helpers act for: their screen, home, account and editor.
as() {
    case "$1" in
        ada) export DISPLAY="$ada_display" HOME="$ada_home"
             email="$ada_email" password="$ada_password" editor_pid="$ada_pid" ;;
        bob) export DISPLAY="$bob_display" HOME="$bob_home"
             email="$bob_email" password="$bob_password" editor_pid="$bob_pid" ;;
    esac
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
}
# The Sync menu opened: its title clicked until its entries show below it: name.
sync_before=""
open_sync() {
    xdotool mousemove 640 500; sleep 0.3
    sync_before="$1-sync-before"
    shot "$sync_before"
    sync_shown() { differs "$sync_before" "$1" 120 40 120 50 400; }
    for _ in 1 2 3; do
        click 150 16
        wait_for "$1-sync-after" sync_shown 20 && { sleep 0.2; return 0; }
    done
    fail "the Sync menu did not open ($1)"
}
# A popup in the middle of the view, against the screenshot before it: before name.
wait_for_popup() {
    local before="$1"
    popup_over() { differs "$before" "$1" 480 440 320 140 3000; }
    wait_for "$2" popup_over || fail "no popup opened ($2)"
}
# The snapshot a project file names ("sync"), and the one its kept base is.
file_snapshot() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sync"]["snapshot"])' "$1" 2>/dev/null || true
}
base_snapshot() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["snapshot"])' \
        "$(dirname "$1")/.tessary/$(basename "$1").base.json" 2>/dev/null || true
}
# Waits until the upload of the project file has finished: its kept base is a snapshot other than
# the one given, the one the file names: file before name.
uploaded_over() {
    local file="$1" before="$2" now=""
    for _ in $(seq 240); do
        now="$(base_snapshot "$file")"
        [ -n "$now" ] && [ "$now" != "$before" ] && [ "$now" = "$(file_snapshot "$file")" ] && return 0
        sleep 0.5
    done
    shot "$3-not-uploaded"
    fail "the upload did not finish ($3)"
}
# The rooms the top view shows (their yellow outline), left to right: one "x y width height" of
# the outline's box a line (its centre, and its size in pixels): name.
room_boxes() {
    shot "$1"
    plan yellow "$artifacts/$1.png" 260 70 760 680 | python3 -c '
import sys
xs = {}
for line in sys.stdin:
    x, y = (int(v) for v in line.split())
    xs.setdefault(x, []).append(y)
boxes, run = [], []
for x in sorted(xs):
    if run and x > run[-1] + 3:
        boxes.append(run); run = []
    run.append(x)
if run: boxes.append(run)
for run in boxes:
    if len(run) < 20: continue
    ys = [y for x in run for y in xs[x]]
    print((run[0] + run[-1]) // 2, (min(ys) + max(ys)) // 2, run[-1] - run[0], max(ys) - min(ys))
'
}

# The height of the button row of the dialog shown in the middle of the window, whose height
# follows what it says: the dialog's dark body runs down its left margin from the middle of the
# window, and the buttons stand at its foot.
dialog_buttons_y() {
    shot "$1"
    /usr/bin/convert "$artifacts/$1.png" -crop 1x500+478+300 +repage -colorspace Gray -depth 8 txt:- |
        python3 -c '
import sys
dark = {}
for line in sys.stdin.read().splitlines()[1:]:
    at, _, rest = line.partition(":")
    y = int(at.split(",")[1]) + 300
    dark[y] = float(rest.split("(")[1].split(")")[0].split(",")[0]) < 40
y = 512
while dark.get(y + 1):
    y += 1
print(y - 16)
'
}
# Clicks the dialog's action button (the right one of its two), wherever its foot now is: name.
click_dialog_action() {
    local y
    y="$(dialog_buttons_y "$1")"
    [ -n "$y" ] || fail "no dialog shows ($1)"
    click 760 "$y"
}

# Bob's upload refused over Ada's newer version (one refusal more in his log), and Merge pressed in
# the dialog that then offers it: name.
refused_and_merge() {
    local before
    before="$(grep -c "409: a newer version by $ada_email exists" "$work/editor-bob.log" || true)"
    upload "$1"
    refused() { [ "$(grep -c "409: a newer version by $ada_email exists" "$work/editor-bob.log")" -gt "$before" ]; }
    wait_until 60 refused || fail "Bob's upload was not refused over Ada's newer version ($1)"
    sleep 1
    click_dialog_action "$1-offered"   # Merge
}
# Sync > Upload Project and Submit, as it opens for a project uploaded before (or new): name.
upload() {
    open_sync "$1"
    click 175 50          # Upload Project
    wait_for_popup "$1-sync-before" "$1-upload"
    click 760 574         # Submit
}

# --- Ada: two rooms, saved and uploaded ---------------------------------------------------------
as ada
sign_in ada
ada_pid="$editor_pid"
new_project
shape_tool_in_top_view
room1=("300 150" "460 150" "460 260" "300 260")
click_corners "${room1[@]}" "300 150"
export ROOM_PIXELS="${room1[0]};${room1[1]};${room1[2]}"
click_corners "760 150" "920 150" "920 260" "760 260" "760 150"
key a
# The POI Bob deletes later, below room 1; picks then reach every layer, not only the current one.
key t
sleep 0.5
click 400 500
key a
key backslash
save_project_as "$ada_folder/Mall.tsproj"
cp "$ada_folder/Mall.tsproj" "$work/ada-drawn.tsproj"
export ROOM_FILE="$work/ada-drawn.tsproj"
expect ada-drawn "len(items('GeometryItem')) == 2 and len(items('POIItem')) == 1"
upload 03-ada
uploaded_over "$ada_folder/Mall.tsproj" "" 03-ada
first="$(file_snapshot "$ada_folder/Mall.tsproj")"

# --- the accounts page: Ada adds Bob's account and shares the project with it ---------------------
shared="$(/usr/bin/python3 "$here/../../../../Server/AccountsPageBrowser.py" share \
    "$address/tessary-server/admin/" "$ada_email" "$ada_password" Mall "$bob_email" \
    2>"$work/browser.log")" || fail "the accounts page did not share the project (browser.log)"
bob_password="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["password"])' "$shared")"
[ -n "$bob_password" ] || fail "the accounts page showed no password for Bob"

# --- Bob: the shared project downloaded into his folder -------------------------------------------
as bob
sign_in bob
bob_pid="$editor_pid"
open_sync 04-bob
click 175 79              # Download Project
wait_for_popup 04-bob-sync-before 04-bob-download
click 760 574             # Download: the project and its newest snapshot are preselected
choose_path "Download Project To.." "$bob_folder"
opened() {
    [ -s "$bob_folder/Mall.tsproj" ] &&
        xwininfo -root -tree | grep -q '"Tessary - Mall.tsproj"'
}
wait_until 60 opened || fail "Bob's download did not open the project"
[ "$(base_snapshot "$bob_folder/Mall.tsproj")" = "$first" ] || fail "Bob's project keeps no base of Ada's snapshot"
cp "$bob_folder/Mall.tsproj" "$work/base.tsproj"
sleep 1
# His view the top view, as hers; picks reach every layer.
focus_editor
shape_tool_in_top_view
key a
key backslash

# --- helpers of the edits: the view of either author, picks and Move By -------------------------
# Where the author's top view shows what Ada's showed at a pixel (x y) when she drew room 1 at
# 300..460, 150..260: both views look down from the same side at the same angle, but Bob's is
# framed otherwise. Room 1's outline (the left one of the top row) in the screenshot given ties
# the two: shot x y.
view_pixel() {
    local box
    box="$(room_boxes "$1" | sort -n -k2 | awk 'NR == 1 {top = $2} $2 < top + 40' | sort -n | head -n1)"
    python3 - "$2" "$3" "$box" <<'PY'
import sys
x, y = float(sys.argv[1]), float(sys.argv[2])
shown = sys.argv[3].split()
if len(shown) < 4:
    sys.exit("the view shows no room")
px, py, width, height = (int(v) for v in shown)
k = width / 160
print(round(px + k * (x - 380)), round(py + k * (y - 205)))
PY
}
# What Ada's view showed at a pixel (x y) picked in the author's view (Escape first, so that no
# selection hides the rooms' outline): x y name.
pick() {
    local px py
    focus_editor
    key Escape
    xdotool mousemove 640 800; sleep 0.5
    read -r px py < <(view_pixel "$3" "$1" "$2")
    [ -n "${py:-}" ] || fail "the view shows no room to find the place by ($3)"
    click "$px" "$py"
    sleep 0.5
    shot "$3-picked"
}
# Room 1 picked in the Hierarchy: the first row of the rooms' layer, open since a room was
# picked in the view: name.
pick_room1() {
    local swatch
    focus_editor
    xdotool mousemove 640 800; sleep 0.3
    shot "$1-layers"
    # Closed, the rooms' layer has the POI layer's row (its orange swatch) just below it: opened.
    swatch="$(/usr/bin/convert "$artifacts/$1-layers.png" -crop 1x1+202+374 -depth 8 txt:- | tail -n1)"
    if python3 -c 'import sys; r, g, b = (float(v) for v in sys.argv[1].split("(")[1].split(")")[0].split(",")[:3]); sys.exit(0 if r > 200 and 150 < g < 225 and b < 170 else 1)' "$swatch"; then
        click 42 342
        sleep 0.5
    fi
    click 120 366
    sleep 0.5
    shot "$1-picked"
}
# Edit > Move By (Ctrl+M) of the selection, the offset typed as "east, north": offset name.
move_before=""
move_by() {
    xdotool mousemove 640 800; sleep 0.3
    move_before="$2-before-move"
    shot "$move_before"
    key ctrl m
    move_box() { differs "$move_before" "$1" 440 380 400 260 2000; }
    wait_for "$2-move-by" move_box 20 || fail "Ctrl+M did not open the Move By box ($2)"
    type_text "$1"
    key Return
    sleep 1
}
# Room 1's corners in a saved copy against another's, moved by (east, north) metres:
# copy other east north.
room1_moved_by() {
    python3 - "$work/$1.tsproj" "$work/$2.tsproj" "$3" "$4" <<'PY'
import json, sys
def room1(path):
    p = json.load(open(path))
    return [i for s in p["stages"] for l in s["layers"] for i in l.get("items", []) if i.get("type") == "GeometryItem"][0]
a, b = room1(sys.argv[1]), room1(sys.argv[2])
east, north = float(sys.argv[3]), float(sys.argv[4])
ok = a["uuid"] == b["uuid"] and all(abs(p[0] - q[0] - east) < 1e-3 and abs(p[2] - q[2] + north) < 1e-3
                                    for p, q in zip(a["vertices"], b["vertices"]))
sys.exit(0 if ok else 1)
PY
}

# --- both edit from that version: Ada moves room 1 and adds a POI, and uploads first ------------
as ada
pick 380 205 05-ada-rooms
move_by "5, 0" 05-ada
key t
sleep 0.5
click 600 650
key a
resave "$ada_folder/Mall.tsproj" ada-edited
room1_moved_by ada-edited base 5 0 || fail "Ada's Move By did not move room 1 by 5 m east"
expect ada-edited "len(items('POIItem')) == 2"
upload 05-ada
uploaded_over "$ada_folder/Mall.tsproj" "$first" 05-ada
second="$(file_snapshot "$ada_folder/Mall.tsproj")"

# Bob, from the same version, renames room 2, deletes the POI and adds a route node, and saves.
as bob
pick 840 205 06-bob-rooms
click 1110 164            # the room's Name field in the Editable panel
key ctrl a
type_text "Bakery"
key Return
pick 400 500 06-bob-poi
key Delete
read -r px py < <(view_pixel 06-bob-node 800 620)
key n
sleep 0.5
click "$px" "$py"
key Return
key a
resave "$bob_folder/Mall.tsproj" bob-edited
expect bob-edited "[i.get('name') for i in items('GeometryItem')][1] == 'Bakery'"
expect bob-edited "len(items('POIItem')) == 0 and len(items('GraphNodeItem')) == 1"

# --- Bob's upload meets Ada's newer version: Merge, then the merged project uploaded ---------------
refused_and_merge 07-bob
# Their version arrives and merges without a conflict: the dialog says so and offers Submit.
merged_offer() { differs 07-bob-offered "$1" 476 440 330 140 400; }
wait_for 08-bob-merged merged_offer 60 || fail "Merge did not bring the merged project in"
sleep 1
click_dialog_action 08-bob-merged    # Submit
uploaded_over "$bob_folder/Mall.tsproj" "$first" 08-bob
cp "$bob_folder/Mall.tsproj" "$work/bob-merged.tsproj"
[ "$(file_snapshot "$bob_folder/Mall.tsproj")" != "$second" ] || fail "Bob's merge was not uploaded as a snapshot of its own"

# --- Ada downloads over her project: all five changes are in it -------------------------------------
as ada
open_sync 09-ada
click 175 79              # Download Project
wait_for_popup 09-ada-sync-before 09-ada-download
click 492 540             # Replace Current Project
click 760 574             # Download
replaced() { [ "$(file_snapshot "$ada_folder/Mall.tsproj")" = "$(file_snapshot "$bob_folder/Mall.tsproj")" ]; }
wait_until 60 replaced || fail "Ada's download did not bring Bob's merged snapshot"
cp "$ada_folder/Mall.tsproj" "$work/ada-final.tsproj"
for copy in bob-merged ada-final; do
    room1_moved_by "$copy" base 5 0 || fail "$copy: room 1 is not 5 m east of where it was drawn"
    expect "$copy" "[i.get('name') for i in items('GeometryItem')][1] == 'Bakery'"
    expect "$copy" "len(items('GeometryItem')) == 2 and len(items('GraphNodeItem')) == 1"
    # The base's POI gone, Ada's new one kept.
    expect "$copy" "len(items('POIItem')) == 1 and items('POIItem')[0]['uuid'] != drawn('POIItem')[0]['uuid']"
done
# The objects of a project (all that carry a UUID, with their own fields but not what they hold),
# by UUID: file. Left out: the file-local numbers ("id", and the project's next one), which
# follow the order objects were made in, and the snapshot the file was last synced as.
objects_py='
import json
def objects(path):
    found = {}
    def walk(v):
        if isinstance(v, dict):
            if "uuid" in v:
                own = {k: x for k, x in v.items() if k not in ("id", "sync")
                       and (not isinstance(x, list) or k in ("vertices", "center", "position"))}
                if isinstance(own.get("meta"), dict):
                    own["meta"] = {k: x for k, x in own["meta"].items() if k != "uid"}
                found[v["uuid"]] = own
            for x in v.values(): walk(x)
        elif isinstance(v, list):
            for x in v: walk(x)
    walk(json.load(open(path)))
    return found
'
# The file a single author making both authors' changes would save, object by object: what one
# of them changed against the base, with the other's changes on top (the same change by both
# once; none changes what the other changed otherwise).
# Ada's download must hold exactly those objects, as Bob's merged file does (order aside).
python3 - "$work/base.tsproj" "$work/ada-edited.tsproj" "$work/bob-edited.tsproj" \
    "$work/ada-final.tsproj" "$work/bob-merged.tsproj" <<PY || fail "Ada's download is not what one author making all five changes would save"
import sys
$objects_py
base, ada, bob, final, merged = (objects(p) for p in sys.argv[1:])
expected = dict(ada)
for uuid, value in bob.items():
    if base.get(uuid) != value:
        assert ada.get(uuid) in (base.get(uuid), value), "both changed " + uuid + " otherwise"
        expected[uuid] = value
for uuid in base:
    if uuid not in bob:
        expected.pop(uuid, None)
for name, got in (("Ada's download", final), ("Bob's merged file", merged)):
    if got != expected:
        for uuid in sorted(set(got) | set(expected)):
            if got.get(uuid) != expected.get(uuid):
                print(name, uuid, "holds", got.get(uuid), "where one author would save", expected.get(uuid), file=sys.stderr)
        sys.exit(1)
PY

# --- a conflict: both move room 1, each otherwise -----------------------------------------------------
# Ada moves it 3 m north and uploads first; Bob moves it 3 m south.
pick_room1 10-ada-rooms
move_by "0, 3" 10-ada
resave "$ada_folder/Mall.tsproj" ada-north
room1_moved_by ada-north ada-final 0 3 || fail "Ada's Move By did not move room 1 3 m north"
upload 10-ada
uploaded_over "$ada_folder/Mall.tsproj" "$(file_snapshot "$work/bob-merged.tsproj")" 10-ada

as bob
pick_room1 11-bob-rooms
move_by "0, -3" 11-bob
resave "$bob_folder/Mall.tsproj" bob-south
room1_moved_by bob-south bob-merged 0 -3 || fail "Bob's Move By did not move room 1 3 m south"

# Bob's upload is refused again; Merge lists room 1 with both positions, his chosen. He takes
# Ada's (its "Theirs"), merges, and looks at the result before uploading it.
refused_and_merge 12-bob
conflicts_shown() { differs 12-bob-offered "$1" 400 380 480 80 3000; }
wait_for 13-bob-conflicts conflicts_shown 60 || fail "Merge did not list the conflict"
sleep 1
click 764 445             # room 1's "Theirs"
shot 13-bob-theirs
differs 13-bob-conflicts 13-bob-theirs 630 430 160 30 20 || fail "\"Theirs\" was not chosen"
click 674 699             # Merge
merged_again() { differs 13-bob-theirs "$1" 400 380 480 80 3000; }
wait_for 14-bob-merged merged_again 60 || fail "Merge with a choice did not bring the merged project in"
sleep 1
y="$(dialog_buttons_y 14-bob-merged)"
click 576 "$y"            # Cancel: the upload waits
resave "$bob_folder/Mall.tsproj" bob-theirs
room1_moved_by bob-theirs ada-north 0 0 || fail "\"Theirs\" did not give room 1 Ada's position"
# One undo gives back Bob's project exactly as he had it before the merge.
focus_editor
xdotool mousemove 640 500; sleep 0.3
key ctrl z
resave "$bob_folder/Mall.tsproj" bob-undone
cmp -s "$work/bob-undone.tsproj" "$work/bob-south.tsproj" ||
    fail "undo after the merge did not give back Bob's project exactly"

# Merged again, his own position kept ("Mine", as the window first offers).
refused_and_merge 15-bob
conflicts_again() { differs 15-bob-offered "$1" 400 380 480 80 3000; }
wait_for 16-bob-conflicts conflicts_again 60 || fail "Merge did not list the conflict again"
sleep 1
click 674 699             # Merge
mine_merged() { differs 16-bob-conflicts "$1" 400 380 480 80 3000; }
wait_for 17-bob-merged mine_merged 60 || fail "Merge with \"Mine\" did not bring the merged project in"
sleep 1
y="$(dialog_buttons_y 17-bob-merged)"
click 576 "$y"            # Cancel
resave "$bob_folder/Mall.tsproj" bob-mine
room1_moved_by bob-mine bob-south 0 0 || fail "\"Mine\" did not keep room 1 where Bob put it"

quit_editor_discarding
as ada
quit_editor
echo "PASS: two authors edited one shared project from the same version (a room moved and a POI added; a room renamed, a POI deleted and a route node added); the second upload was refused over the newer one, merged without a conflict and uploaded, and the first author's download holds all five changes as one author would save them; both moving a room listed it as a conflict, \"Theirs\" gave the other author's position, \"Mine\" his own, and one undo gave back his project exactly"
