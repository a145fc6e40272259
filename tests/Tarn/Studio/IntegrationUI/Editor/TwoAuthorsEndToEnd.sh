#!/usr/bin/env bash
# Two authors of one project, each with an editor, a home folder and a virtual X server of their
# own, on one content server over HTTP. Ada draws two rooms, uploads the project and shares it
# with Bob on the server's accounts page (in Debian's headless Chromium); Bob's editor downloads
# it. Both then edit it from that same version: Ada moves room 1 by 5 m and uploads; Bob draws a
# third room and uploads after her. Bob's upload is refused before any file is sent, the dialog
# naming Ada's newer version and offering Merge: Merge downloads her version, merges his change
# with hers (no conflict) and the dialog offers the upload of the merged project, which Bob
# submits. Ada downloads over her project: both changes are in it, and her file holds the same
# objects as Bob's (object order aside). Then both rename the rooms' layer, each otherwise: Bob's
# upload is refused again, and Merge lists the layer with his name and hers side by side; he
# chooses "Theirs", merges, and the layer has Ada's name; one undo gives back his project exactly
# as he saved it before the merge.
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
# The rooms the top view shows (their yellow outline), left to right: one "x y" centre a line.
room_centres() {
    shot "$1"
    /usr/bin/convert "$artifacts/$1.png" -crop 760x680+260+70 +repage -depth 8 txt:- | python3 -c '
import sys
xs = {}
for line in sys.stdin.read().splitlines()[1:]:
    at, _, rest = line.partition(":")
    x, y = (int(v) for v in at.split(","))
    r, g, b = (float(v) for v in rest.split("(")[1].split(")")[0].split(",")[:3])
    if r > 200 and g > 200 and b < 100:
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
    print((run[0] + run[-1]) // 2 + 260, (min(ys) + max(ys)) // 2 + 70)
'
}
# Room 1 of the view: the left one of the top row (the rooms keep their order however the view
# is framed): name.
room1_centre() { room_centres "$1" | sort -n -k2 | awk 'NR == 1 {top = $2} $2 < top + 40' | sort -n | head -n1; }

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
save_project_as "$ada_folder/Mall.tsproj"
cp "$ada_folder/Mall.tsproj" "$work/ada-drawn.tsproj"
export ROOM_FILE="$work/ada-drawn.tsproj"
expect ada-drawn "len(items('GeometryItem')) == 2"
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
sleep 1

# --- both edit from that version: Ada moves room 1 and uploads first ---------------------------
as ada
five="$(plan pixels - 5)"
xdotool mousemove 640 800; sleep 0.5
read -r x y < <(room1_centre 05-ada-rooms)
[ -n "${y:-}" ] || fail "Ada's view shows no room (05-ada-rooms)"
click "$x" "$y"
hand_drag "$x" "$y" $((x + five)) "$y"
resave "$ada_folder/Mall.tsproj" ada-moved
# Room 1, wherever it stands in its layer: every corner 5 m from where it was drawn.
room1_moved="all(abs(math.dist(p[::2], q[::2]) - 5) < 0.05 for p, q in zip([i for i in items('GeometryItem') if i['uuid'] == drawn('GeometryItem')[0]['uuid']][0]['vertices'], drawn('GeometryItem')[0]['vertices']))"
expect ada-moved "$room1_moved"
upload 05-ada
uploaded_over "$ada_folder/Mall.tsproj" "$first" 05-ada
second="$(file_snapshot "$ada_folder/Mall.tsproj")"

# Bob draws a third room, below the others, and saves.
as bob
shape_tool_in_top_view
click_corners "300 600" "460 600" "460 700" "300 700" "300 600"
key a
resave "$bob_folder/Mall.tsproj" bob-drawn
expect bob-drawn "len(items('GeometryItem')) == 3"

# --- Bob's upload meets Ada's newer version: Merge, then the merged project uploaded ---------------
refused_and_merge 06-bob
# Their version arrives and merges without a conflict: the dialog says so and offers Submit.
merged_offer() { differs 06-bob-offered "$1" 476 440 330 140 400; }
wait_for 07-bob-merged merged_offer 60 || fail "Merge did not bring the merged project in"
sleep 1
click_dialog_action 07-bob-merged    # Submit
uploaded_over "$bob_folder/Mall.tsproj" "$first" 07-bob
cp "$bob_folder/Mall.tsproj" "$work/bob-merged.tsproj"
[ "$(file_snapshot "$bob_folder/Mall.tsproj")" != "$second" ] || fail "Bob's merge was not uploaded as a snapshot of its own"
expect bob-merged "len(items('GeometryItem')) == 3"
expect bob-merged "$room1_moved"

# --- Ada downloads over her project: both changes are in it -------------------------------------------
as ada
open_sync 08-ada
click 175 79              # Download Project
wait_for_popup 08-ada-sync-before 08-ada-download
click 492 540             # Replace Current Project
click 760 574             # Download
replaced() { [ "$(file_snapshot "$ada_folder/Mall.tsproj")" = "$(file_snapshot "$bob_folder/Mall.tsproj")" ]; }
wait_until 60 replaced || fail "Ada's download did not bring Bob's merged snapshot"
cp "$ada_folder/Mall.tsproj" "$work/ada-final.tsproj"
expect ada-final "len(items('GeometryItem')) == 3"
# The same objects, whatever their order, as Bob's merged file.
same_objects() {
    python3 - "$1" "$2" <<'PY'
import json, sys
def objects(path):
    p = json.load(open(path))
    found = {}
    def walk(v):
        if isinstance(v, dict):
            if "uuid" in v:
                found[v["uuid"]] = {k: x for k, x in v.items() if not isinstance(x, list) or k in ("vertices", "center", "position")}
            for x in v.values(): walk(x)
        elif isinstance(v, list):
            for x in v: walk(x)
    walk(p)
    return found
sys.exit(0 if objects(sys.argv[1]) == objects(sys.argv[2]) else 1)
PY
}
same_objects "$work/ada-final.tsproj" "$work/bob-merged.tsproj" || fail "Ada's download differs from Bob's merged project"


# --- a conflict: both rename the rooms' layer, each otherwise ------------------------------------------
# The layer's row in the Hierarchy picked, its name typed into the Name field of the Editable
# panel over the old one; Ada uploads first.
rename_layer() {
    click 90 342          # the layer "Misc"
    sleep 0.5
    click 1110 164        # its Name field
    key ctrl a
    type_text "$1"
    key Return
}
# The names of a saved copy's layers, one a line: name.
layer_names() {
    python3 -c 'import json,sys; [print(l["name"]) for s in json.load(open(sys.argv[1]))["stages"] for l in s["layers"]]' "$work/$1.tsproj"
}
rename_layer "Shops"
resave "$ada_folder/Mall.tsproj" ada-renamed
layer_names ada-renamed | grep -qx Shops || fail "Ada's layer was not renamed"
upload 09-ada
uploaded_over "$ada_folder/Mall.tsproj" "$(file_snapshot "$work/bob-merged.tsproj")" 09-ada

as bob
rename_layer "Stores"
resave "$bob_folder/Mall.tsproj" bob-renamed
layer_names bob-renamed | grep -qx Stores || fail "Bob's layer was not renamed"

# Bob's upload is refused again; Merge lists the layer with both names, mine chosen. Bob takes
# Ada's (its "Theirs"), merges, and looks at the result before uploading it.
refused_and_merge 11-bob
conflicts_shown() { differs 11-bob-offered "$1" 400 380 480 80 3000; }
wait_for 12-bob-conflicts conflicts_shown 60 || fail "Merge did not list the conflict"
sleep 1
click 731 444             # the layer's "Theirs"
shot 12-bob-theirs
differs 12-bob-conflicts 12-bob-theirs 570 430 200 30 20 || fail "\"Theirs\" was not chosen"
click 674 699             # Merge
merged_again() { differs 12-bob-theirs "$1" 400 380 480 80 3000; }
wait_for 13-bob-merged merged_again 60 || fail "Merge with a choice did not bring the merged project in"
sleep 1
y="$(dialog_buttons_y 13-bob-merged)"
click 576 "$y"            # Cancel: the upload waits
resave "$bob_folder/Mall.tsproj" bob-theirs
layer_names bob-theirs | grep -qx Shops || fail "\"Theirs\" did not give the layer Ada's name"
# One undo gives back Bob's project exactly as he had it before the merge.
focus_editor
xdotool mousemove 640 500; sleep 0.3
key ctrl z
resave "$bob_folder/Mall.tsproj" bob-undone
cmp -s "$work/bob-undone.tsproj" "$work/bob-renamed.tsproj" ||
    fail "undo after the merge did not give back Bob's project exactly"

quit_editor_discarding
as ada
quit_editor
echo "PASS: two authors edited one shared project from the same version; the second upload was refused over the newer one, merged with it without a conflict and uploaded, and the first author downloaded both changes; a conflict over a layer's name listed both names, \"Theirs\" gave the other author's, and one undo gave back the project exactly"
