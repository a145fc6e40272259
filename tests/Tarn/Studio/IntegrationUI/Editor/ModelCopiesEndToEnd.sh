#!/usr/bin/env bash
# Copies of one glTF model placed as an author places them, on a virtual X server of its own: a
# new project saved into its own folder, which holds a model of a red box; Asset > Import Asset
# File(s) picks it; the model is dragged from the asset browser onto the view three times, at
# three places; each place then shows a red box, and the saved project holds three model items
# over the one asset.
#
# Usage: ModelCopiesEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-model-copies-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-model-copies-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

site="$work/projects/site"
mkdir -p "$site"
# A red, unlit box two metres wide.
python3 - "$site/box.glb" <<'PY'
import json, struct, sys
c = [(x, y, z) for x in (-1, 1) for y in (0, 2) for z in (-1, 1)]
faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
idx = [i for a, b, cc, d in faces for i in (a, b, cc, a, cc, d)] + [i for a, b, cc, d in faces for i in (a, cc, b, a, d, cc)]
pos = struct.pack('<24f', *[v for p in c for v in p])
ind = struct.pack('<%dH' % len(idx), *idx)
ind += b'\0' * ((4 - len(ind) % 4) % 4)
gltf = {"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_materials_unlit"], "scene": 0,
        "scenes": [{"nodes": [0]}], "nodes": [{"name": "box", "mesh": 0}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]},
                       "extensions": {"KHR_materials_unlit": {}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "buffers": [{"byteLength": len(pos) + len(ind)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx) * 2, "target": 34963}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
                       "min": [-1, 0, -1], "max": [1, 2, 1]},
                      {"bufferView": 1, "componentType": 5123, "count": len(idx), "type": "SCALAR"}]}
j = json.dumps(gltf).encode(); j += b' ' * ((4 - len(j) % 4) % 4)
body = pos + ind
data = struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(j) + 8 + len(body)) + struct.pack('<II', len(j), 0x4E4F534A) + j \
    + struct.pack('<II', len(body), 0x004E4942) + body
open(sys.argv[1], 'wb').write(data)
PY

sign_in copies
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-copies.log"

# The places of what is clicked, as the default layout puts them: the asset browser's mode
# button and its first entry; the three drop places in the view.
browser_mode="1001 797"
first_entry="693 852"
places=("520 380" "760 380" "640 560")
# How red a region around a drop place is: the share of its pixels whose red stands well above
# their green and blue.
redness() {
    "$magick" "$artifacts/$1.png" -crop "120x120+$(($2 - 60))+$(($3 - 60))" +repage \
        -fx '(r > 0.5 && g < 0.3 && b < 0.3) ? 1 : 0' -format '%[fx:mean]' info:
}

# --- Asset > Import Asset File(s): the model beside the project --------------------------------
# The asset browser's folder column shows the project folder's files: the model's entry, dimmed
# as a file until it is imported, then as the project's model.
xdotool mousemove 640 900; sleep 0.3
shot 01-before-browser
click $browser_mode
browser_shown() { differs 01-before-browser "$1" 650 820 100 70 100; }
wait_for 01-browser browser_shown || fail "the asset browser's folder column did not show"
import_asset_file 265 "$site/box.glb"
imported() { differs 01-browser "$1" 650 820 40 70 30; }
wait_for 01-imported imported || fail "Asset > Import Asset File(s) did not make the model an asset"
xdotool mousemove 640 900; sleep 0.3
shot 01-empty
for place in "${places[@]}"; do
    above "$(redness 01-empty $place)" 0.05 && fail "the view is red at $place before any drop"
done

# --- three copies dropped on the view ------------------------------------------------------------
n=0
for place in "${places[@]}"; do
    n=$((n + 1))
    drag_asset $first_entry $place
    dropped() { above "$(redness "$1" $place)" 0.05; }
    wait_for "02-dropped-$n" dropped 30 || true
done
xdotool mousemove 640 900; sleep 0.5
shot 03-three
n=0
for place in "${places[@]}"; do
    n=$((n + 1))
    above "$(redness 03-three $place)" 0.05 || fail "copy $n shows no red box at $place"
done

# --- saved: three model items over one asset -------------------------------------------------------
editor_window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
[ -n "$editor_window" ] && xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
save_from_menu "$log"
python3 - "$site/site.tsproj" <<'PY' || fail "the saved project does not hold three copies of the model"
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
assert [a["filepath"] for a in project["assets"]] == ["box.glb"], project["assets"]
items = [i["type"] for s in project["stages"] for l in s["layers"] for i in l.get("items", [])]
assert items.count("ModelItem") == 3, items
PY
quit_editor
echo "PASS: three copies of one model dropped on the view all show, over one asset"
