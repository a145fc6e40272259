#!/usr/bin/env bash
# Replacing the current project from the content server while the transfer breaks, as an author
# meets it, on a virtual X server of its own. A staff author signs in, makes a project, imports a
# 16 MiB model and drops it into the view, saves, and uploads the project (Sync > Upload Project):
# the server offers the snapshot only once the editor has finished it. Another author then
# changes the model on the server (a new snapshot, sent and finished over the server's own
# protocol) and starts a third that is cut off and never finished. The first author downloads
# over the current project (Sync > Download Project, "Replace Current Project") through a slow
# link: the dialog takes the newest finished snapshot, never the cut-off one. Once Cancel is
# pressed while the model arrives, once the server is killed half-way through it. Each time the
# project folder stays byte for byte as it was, with no file left half-written, the editor keeps
# running, and the second time its log names the model as the file that failed.
# Then the server starts again on its folder and port at once, finding that the stored models
# were lost meanwhile. The editor, signed out, is signed in again while someone on the machine has
# been guessing the password: the author is told to wait the seconds the server names, and then
# signs in. A last download over the project fails on the lost model with the server's message,
# and the folder stays as it was.
#
# Usage: ProjectTransferEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-transfer-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-transfer-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

command -v curl >/dev/null || fail "missing: curl"
# me@localhost is a staff account: the Sync menu shows.
export TESSARY_STAFF_DOMAIN=localhost
server_pid="${pids[1]}"
server_address="$address"
folder="$work/projects/mall"
saved="$folder/Mall.tsproj"
mkdir -p "$folder"

# --- a slow link between the editor and the server ----------------------------------------
# Replies come at 2 MB/s and the link reads the server only as fast as it passes bytes on, so a
# download is still under way when the author acts and ends where the server stopped.
cat >"$work/link.py" <<'PY'
import socket, sys, threading, time
host, port, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)

def pump(source, target, limit):
    try:
        while True:
            data = source.recv(16384)
            if not data:
                break
            if not limit and data[:4] in (b"GET ", b"POST"):
                # What the editor asks, a line each.
                print(data.split(b"\r\n", 1)[0].decode("latin-1"), file=sys.stderr, flush=True)
            target.sendall(data)
            if limit:
                time.sleep(len(data) / limit)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

def connect(client):
    upstream = socket.socket()
    upstream.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    try:
        upstream.connect((host, port))
    except OSError:
        client.close()
        return
    threading.Thread(target=pump, args=(client, upstream, 0), daemon=True).start()
    pump(upstream, client, rate)
    client.close()
    upstream.close()

while True:
    client, _ = listener.accept()
    threading.Thread(target=connect, args=(client,), daemon=True).start()
PY
hostport="${server_address#http://}"
python3 "$work/link.py" "${hostport%:*}" "${hostport##*:}" 2000000 >"$work/link.port" 2>"$work/link.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/link.port" ] && break; sleep 0.1; done
[ -s "$work/link.port" ] || fail "the slow link did not start"
address="http://127.0.0.1:$(head -n1 "$work/link.port")"

# A GLB model whose one buffer is 16 MiB: a triangle and filler made from the seed.
make_model() {
    python3 - "$1" 16777216 "$2" <<'PY'
import json, struct, sys
path, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 0, 1)
gltf = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "buffers": [{"byteLength": size}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 0, 1]}]}
j = json.dumps(gltf).encode()
j += b' ' * ((4 - len(j) % 4) % 4)
filler = bytes((i * seed) & 255 for i in range(256)) * ((size - 36) // 256 + 1)
binary = pos + filler[:size - 36]
open(path, 'wb').write(struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(j) + 8 + len(binary))
                       + struct.pack('<II', len(j), 0x4E4F534A) + j
                       + struct.pack('<II', len(binary), 0x004E4942) + binary)
PY
}
right_click() {
    xdotool mousemove "$(($1 + 4))" "$2"; sleep 0.3; xdotool mousemove "$1" "$2"; sleep 0.3
    xdotool mousedown 3; sleep 0.1; xdotool mouseup 3; sleep 0.3
}
# Opens the Sync menu: its title clicked until its two entries show below it (a click that falls
# within one slow frame is tried again).
open_sync() {
    xdotool mousemove 640 500; sleep 0.3
    shot sync-before
    sync_shown() { differs sync-before "$1" 120 40 120 50 400; }
    for _ in 1 2 3; do
        click 150 16
        wait_for sync-after sync_shown 20 && { sleep 0.2; return 0; }
    done
    fail "the Sync menu did not open"
}
# Every file of the project folder with its SHA-256, hidden ones included.
folder_state() { (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# A popup shows in the middle of the view (compared with the screenshot before): before name.
popup_shown() { differs "$1" "$2" 480 440 320 140 3000; }
# Waits for the popup opened after the screenshot given: before name.
wait_for_popup() {
    local before="$1"
    popup_over() { popup_shown "$before" "$1"; }
    wait_for "$2" popup_over || fail "no popup opened ($2)"
}
# A temporary file of the model's download, while one exists.
receiving() { find "$folder" -name '.tri.glb.*.part' -size +0 | grep -q .; }

# --- a project with a model, uploaded ---------------------------------------------------------
sign_in first
new_project
save_project_as "$saved"
make_model "$folder/tri.glb" 1
xdotool mousemove 640 500; sleep 0.3
shot 03-before-browser
click 1001 797   # the asset browser's folder column
browser_shown() { differs 03-before-browser "$1" 650 820 100 70 100; }
wait_for 03-browser browser_shown || fail "the asset browser's folder column did not show"
right_click 693 852
entry_menu() { differs 03-browser "$1" 700 850 120 30 200; }
wait_for 03-entry-menu entry_menu 30 || fail "the model's right-click menu did not open"
click 750 862    # Import Asset
# The file, listed as an asset now, shows as one (its name no longer dimmed).
imported() { differs 03-browser "$1" 650 820 40 70 30; }
wait_for 03-imported imported || fail "Import Asset did not make the model an asset"
save_from_menu "$work/editor-first.log"
xdotool mousemove 640 500; sleep 0.3
shot 03-before-drop
drag_asset 693 852 700 600  # the model dropped into the 3-D view
# Its row shows under the object layer in the Hierarchy, and the rows below move down.
model_row() { differs 03-before-drop "$1" 0 430 250 120 500; }
wait_for 03-dropped model_row || fail "the dropped model shows no row in the Hierarchy"
save_from_menu "$work/editor-first.log"
grep -q '"path": "tri.glb"' "$folder/Mall.download.asset" || fail "the download list does not name the model"
shot 03-model

open_sync
click 175 50          # Upload Project
wait_for_popup sync-before 04-upload
click 760 574    # Submit
jar="$work/jar"
base="$server_address/tessary-server"
curl -sf -c "$jar" -d "email=$email" --data-urlencode "password=$password" "$base/auth/login" >/dev/null \
    || fail "the other author cannot sign in"
# The snapshot id lands in the project file, then the server holds both files under it.
first=""
uploaded=""
for _ in $(seq 120); do
    first="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sync"]["snapshot"])' "$saved" 2>/dev/null || true)"
    if [ -n "$first" ]; then
        uploaded="$(curl -sf -b "$jar" "$base/api/v1/app/snapshot/$first?assets=true" |
            python3 -c 'import json,sys; print(" ".join(sorted(e["path"] for e in json.load(sys.stdin)["asset_snapshot_entities"])))' || true)"
        [ "$uploaded" = "Mall.tsproj tri.glb" ] && break
    fi
    sleep 0.5
done
shot 05-uploaded
[ -n "$first" ] || fail "the upload did not record a snapshot in the project file"
[ "$uploaded" = "Mall.tsproj tri.glb" ] || fail "the server does not hold the uploaded files ($uploaded)"

# --- another author changes the model on the server -----------------------------------------
make_model "$work/changed.glb" 7
second="$(curl -sf -b "$jar" -d name=Mall -d description=changed -d "parent=$first" \
    "$base/api/v1/app/project/upload" | python3 -c 'import json,sys; print(json.load(sys.stdin)["snapshot"]["id"])')"
[ -n "$second" ] || fail "the other author cannot make a snapshot"
offer() { # snapshot path file: offers the file by its fingerprint, sends it when the server lacks it
    local sum size
    sum="$(python3 -c 'import sys,zlib; print(zlib.crc32(open(sys.argv[1],"rb").read()))' "$3")"
    size="$(stat -c %s "$3")"
    if ! curl -sf -b "$jar" -d "name=${2##*/}" -d "checksum=$sum" -d "size=$size" -d "snapshot=$1" \
            -d "path=$2" "$base/api/v1/app/asset/bridge" >/dev/null; then
        curl -sf -b "$jar" -F "snapshot=$1" -F "path=$2" -F "file=@$3" \
            "$base/api/v1/app/asset/upload" >/dev/null || fail "the other author cannot send $2"
    fi
}
offer "$second" Mall.tsproj "$saved"
offer "$second" tri.glb "$work/changed.glb"
curl -sf -b "$jar" -d "snapshot=$second" "$base/api/v1/app/project/finish" >/dev/null \
    || fail "the other author cannot finish the snapshot"
# A third snapshot, cut off after its first file: never finished, it is not offered for download.
third="$(curl -sf -b "$jar" -d name=Mall -d description=cut -d "parent=$second" \
    "$base/api/v1/app/project/upload" | python3 -c 'import json,sys; print(json.load(sys.stdin)["snapshot"]["id"])')"
[ -n "$third" ] || fail "the other author cannot make a third snapshot"
offer "$third" Mall.tsproj "$saved"
before="$(folder_state)"

# --- Download Project over the current project: the popup preselects the project and its newest
# snapshot; "Replace Current Project" is ticked and Download pressed -----------------------------
start_download() {
    open_sync
    click 175 79      # Download Project
    wait_for_popup sync-before "$1-popup"
    click 492 540  # Replace Current Project
    shot "$1-ticked"
    click 760 574  # Download
    for _ in $(seq 100); do receiving && return 0; sleep 0.1; done
    shot "$1-no-transfer"
    fail "no download of the model began ($1)"
}
unchanged() {
    for _ in $(seq 60); do
        [ "$(folder_state)" = "$before" ] && return 0
        sleep 0.5
    done
    diff <(echo "$before") <(folder_state) >&2 || true
    fail "the project folder changed ($1)"
}

# Cancel while the model arrives: the transfer stops, the dialog closes, nothing changed. The
# dialog took the newest finished snapshot.
start_download 06
shot 06-receiving
grep -q "GET /tessary-server/api/v1/app/snapshot/$second" "$work/link.log" \
    || fail "the download did not take the newest finished snapshot"
grep -q "/api/v1/app/snapshot/$third" "$work/link.log" && fail "the download took the unfinished snapshot"
click 576 574    # Cancel
unchanged "after Cancel"
shot 07-cancelled
kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended after Cancel"

# The server stops half-way through the model: the download fails, nothing changed.
start_download 08
kill -9 "$server_pid"
wait_until 60 grep -q 'startNextFile() -> failed : tri.glb' "$work/editor-first.log" || true
shot 09-failed
grep -q 'startNextFile() -> failed : tri.glb' "$work/editor-first.log" \
    || fail "the failed download does not name the model"
unchanged "after the server stopped"
sleep 2
kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended after the failed download"
shot 10-still-running

# --- the server again, on its folder and port at once; the stored models lost meanwhile --------
# Its server gone, the editor has lost its session: the sign-in form shows.
wait_for 11-signed-out is_sign_in 120 || fail "the editor did not show the sign-in form after the server stopped"
find "$server_data/assets" -type f -size +1M -delete
"$server" --data "$server_data" --listen "$hostport" >>"$work/server.log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
restarted() { [ "$(grep -c "listening on $server_address/tessary-server" "$work/server.log")" -ge 2 ]; }
wait_until 30 restarted || fail "the server did not start again on its folder and port"
grep -q 'recorded contents have no file' "$work/server.log" || fail "the server did not find the lost files"

# Someone on this machine has been guessing the password, waiting out every wait, until the next
# one is 16 s.
guess_wait=0
reply=""
for _ in $(seq 40); do
    reply="$(curl -s -o /dev/null -w '%{http_code} %header{retry-after}' -d "email=$email" \
        -d password=guess "$base/auth/login")"
    if [ "${reply%% *}" = 429 ]; then
        guess_wait="${reply#429 }"
        [ "$guess_wait" -ge 16 ] && break
        sleep "$guess_wait"
    fi
done
[ "$guess_wait" -ge 16 ] || fail "the guesses were not slowed down ($reply)"
# The form keeps the e-mail of the last sign-in: the author types the password.
click 640 551
type_text "$password"
key Return
told() { grep -q 'sign-in refused : Too many attempts, try again in [0-9]* s' "$work/editor-first.log"; }
wait_until 30 told || fail "the author was not told to wait"
shot 12-told-to-wait
is_sign_in 12-told-to-wait || fail "the sign-in form did not stay after the refused sign-in"
# The message shows in the lower right, over the form's background.
differs 11-signed-out 12-told-to-wait 1000 900 280 124 500 || fail "no message showed for the refused sign-in"
told_wait="$(sed -n 's/.*sign-in refused : Too many attempts, try again in \([0-9]*\) s.*/\1/p' \
    "$work/editor-first.log" | tail -n1)"
sleep "$((told_wait + 1))"
# The password once more, as a person retypes it.
click 640 551
key ctrl a
type_text "$password"
key Return
wait_for 13-editor is_editor 60 || fail "the author could not sign in once the wait had passed"

# The download over the project fails on the lost model with the server's own message.
open_sync
click 175 79      # Download Project
wait_for_popup sync-before 14-popup
click 492 540     # Replace Current Project
click 760 574     # Download
lost() {
    grep -q 'startNextFile() -> failed : tri.glb (the server answered 500: stored content is missing)' \
        "$work/editor-first.log"
}
wait_until 60 lost || fail "the failed download does not say what the server said"
shot 15-lost
unchanged "after the lost model"

quit_editor
echo "PASS: a project with a model uploaded and finished, its model changed on the server, a download over it taking the newest finished snapshot, cancelled and then broken by the server stopping, the server back on its folder at once, a sign-in told to wait for a guesser, and a download failing with the server's message, each leaving the project folder as it was"
