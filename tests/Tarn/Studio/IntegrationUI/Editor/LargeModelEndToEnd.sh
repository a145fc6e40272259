#!/usr/bin/env bash
# A large OBJ model placed as an author places it, on a virtual X server of its own: a new project
# saved into its own folder, which holds a red box of 981,552 triangles (each side a grid of 286 x
# 286 quads) in 27 MB of OBJ; Asset > Import Asset File(s) takes it and it is dragged from the
# asset browser onto the view. Its import takes seconds, and the editor goes on drawing meanwhile:
# the Window menu opens and closes again while the view still shows no box, and only then does
# the red box appear where it was dropped.
#
# Usage: LargeModelEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-large-model-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-large-model-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

site="$work/projects/site"
mkdir -p "$site"
python3 - "$site/box.obj" <<'PY'
import sys
n = 286  # quads along each side of each face: 6 * 2 * 286 * 286 = 981,552 triangles
out = open(sys.argv[1], 'w')
open(sys.argv[1][:-4] + '.mtl', 'w').write('newmtl red\nKd 1 0 0\n')
out.write('mtllib box.mtl\nusemtl red\n')
# Each face of a two-metre box: a corner and the two edges spanning it, turned outwards.
faces = [((-1, -1, 1), (2, 0, 0), (0, 2, 0)), ((1, -1, -1), (-2, 0, 0), (0, 2, 0)),
         ((1, -1, 1), (0, 0, -2), (0, 2, 0)), ((-1, -1, -1), (0, 0, 2), (0, 2, 0)),
         ((-1, 1, 1), (2, 0, 0), (0, 0, -2)), ((-1, -1, -1), (2, 0, 0), (0, 0, 2))]
base = 1
for corner, u, v in faces:
    rows = []
    for j in range(n + 1):
        for i in range(n + 1):
            a, b = i / n, j / n
            rows.append('v %.5f %.5f %.5f\n' % tuple(corner[k] + a * u[k] + b * v[k] for k in range(3)))
    out.write(''.join(rows))
    rows = []
    for j in range(n):
        for i in range(n):
            q = base + j * (n + 1) + i
            rows.append('f %d %d %d %d\n' % (q, q + 1, q + n + 2, q + n + 1))
    out.write(''.join(rows))
    base += (n + 1) * (n + 1)
PY

sign_in large
new_project
save_project_as "$site/site.tsproj"
log="$work/editor-large.log"

# The places of what is clicked, as the default layout puts them: the asset browser's first entry,
# the drop place in the view, and the Window menu's title.
first_entry="693 852"
place="520 380"
window_menu=395

import_model "$site/box.obj"
xdotool mousemove 640 900; sleep 0.3
shot 01-empty
above "$(redness 01-empty $place)" 0.05 && fail "the view is red at $place before the drop"

# --- dropped: the menus answer while the model imports --------------------------------------------
drag_asset $first_entry $place
open_menu $window_menu || fail "the Window menu did not open while the model was importing"
cp "$artifacts/menu-after.png" "$artifacts/02-menu-open.png"
above "$(redness 02-menu-open $place)" 0.05 &&
    fail "the box was there by the time the Window menu opened: no frame was seen during its import"
key Escape
xdotool mousemove 640 900
menu_closed() { differs 02-menu-open "$1" $((window_menu - 30)) 40 200 280 1500; }
wait_for 03-menu-closed menu_closed 30 || fail "the Window menu did not close while the model was importing"
above "$(redness 03-menu-closed $place)" 0.05 &&
    fail "the box was there by the time the Window menu closed: no frame was seen during its import"

# --- then the box ---------------------------------------------------------------------------------
shown() { above "$(redness "$1" $place)" 0.05; }
wait_for 04-shown shown 400 || fail "the large model did not appear where it was dropped"
kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended"
grep -F "damaged model" "$log" && fail "the large model was taken for a damaged one"
quit_editor_discarding
echo "PASS: a model of 981,552 triangles imports while the editor goes on drawing, then shows"
