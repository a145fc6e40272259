#!/usr/bin/env bash
# The Hierarchy's search and "select by attribute" in the running editor, as a GIS author uses
# them, on a virtual X server of its own. A GeoJSON file of 30 named points (six of them lifts,
# each with a "level" of 1, 2 or 3) is imported into the POI layer of a new project:
# - "name:lift" typed into the Hierarchy's search field lists the six lifts and nothing else;
# - "level=2" lists the points on level 2; the button beside the field selects them all as one
#   selection, Delete removes exactly those, and the saved project holds every other point and
#   none of them;
# - Ctrl+Z brings all of them back in one step.
#
# Usage: SearchEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-search-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-search-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/EndToEndSupport.sh"
site="$work/projects/site"
mkdir -p "$site"
saved="$site/site.tsproj"
points="$work/points.geojson"

# The fixture: 30 points in a grid, named "Lift A".."Lift F", "Shop 1".., "Toilet ..", "Stairs ..",
# each with a "level" (1, 2 or 3) and a "ref" naming it.
python3 - "$points" <<'PY'
import json, sys
names = ([f"Lift {c}" for c in "ABCDEF"] + [f"Shop {n}" for n in range(1, 13)] +
         [f"Toilet {n}" for n in range(1, 7)] + [f"Stairs {n}" for n in range(1, 7)])
features = []
for index, name in enumerate(names):
    features.append({
        "type": "Feature",
        "geometry": {"type": "Point", "coordinates": [-20.0 + 4.0 * (index % 6), -12.0 + 4.0 * (index // 6)]},
        "properties": {"name": name, "level": 1 + (index * 7) % 3, "ref": f"P{index + 1:02d}"},
    })
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[1], "w"), indent=1)
PY
cp "$points" "$artifacts/points.geojson"

sign_in search
new_project
sleep 1
import_geojson_into_poi_layer "$points"
sleep 1
shot 03-imported
save_project_as "$saved"
cp "$saved" "$work/imported.tsproj"
cp "$saved" "$artifacts/imported.tsproj"
expect imported "len(items('POIItem')) == 30"

# The names the Hierarchy lists, read off a screenshot by OCR, one a line (the rows' text column
# under the search field, the icons and buttons beside it left out): name.
listed() {
    "$magick" "$artifacts/$1.png" -crop 190x520+40+92 +repage -colorspace Gray -negate \
        -resize 300% "$work/rows.png"
    tesseract "$work/rows.png" - --psm 6 2>/dev/null | sed 's/^ *//; s/ *$//' | grep -v '^$' || true
}
# Whether the listed names are exactly the given ones (in the Hierarchy's order, by name): name
# names... The reading is said on the standard error, for the log.
lists() {
    local shot="$1" text
    shift
    text="$(listed "$shot")"
    echo "listed in $shot: $(tr '\n' '|' <<<"$text")" >&2
    [ "$text" = "$(printf '%s\n' "$@")" ]
}
# Types a search into the Hierarchy's field, whatever it held before: text.
search() {
    click 110 78
    key ctrl a
    type_text "$1"
    xdotool mousemove 640 500; sleep 0.5
}

# --- "name:lift": the six lifts and nothing else ----------------------------------------------
search "name:lift"
lifts() { lists "$1" "Lift A" "Lift B" "Lift C" "Lift D" "Lift E" "Lift F"; }
wait_for 04-lifts lifts 10 || fail "\"name:lift\" does not list exactly the six lifts"

# --- "level=2": select what is found, Delete, save ----------------------------------------------
# The points on level 2 (every third from the second), by name as the Hierarchy sorts them; the
# fixture's "ref" values ("P02", "P12", ...) hold a 2 as well, which an equality does not match.
on_level_2=("Lift B" "Lift E" "Shop 11" "Shop 2" "Shop 5" "Shop 8" "Stairs 2" "Stairs 5"
    "Toilet 2" "Toilet 5")
search "level=2"
level_2() { lists "$1" "${on_level_2[@]}"; }
wait_for 05-level-2 level_2 10 || fail "\"level=2\" does not list exactly the ten points on level 2"
# The button beside the field: every item listed becomes the selection.
click 212 78
xdotool mousemove 640 500; sleep 0.5
shot 06-selected
# The selected rows are lit: the list's rows brighter than before the click.
above "$(mean 06-selected 10 92 230 260)" "$(mean 05-level-2 10 92 230 260)" ||
    fail "selecting the items found did not light their rows"
# The inspector's header names the kind and the count of the selection: "POIItem (10)" (read as
# "POlitem" at times).
"$magick" "$artifacts/06-selected.png" -crop 240x26+1030+64 +repage -colorspace Gray -negate \
    -resize 300% "$work/inspector.png"
header="$(tesseract "$work/inspector.png" - --psm 7 2>/dev/null | tr -d '\n')"
echo "inspector: $header" >&2
grep -Eq 'tem \(10\)' <<<"$header" || fail "the inspector does not show the ten points as one selection"
key Delete
# No row left, and nothing of one drawn (the list's area plain).
emptied() { lists "$1" && above 0.02 "$(spread "$1" 40 92 190 300)"; }
wait_for 07-deleted emptied 10 || fail "after Delete the search still lists points on level 2"
resave "$saved" deleted
python3 - "$points" "$work/deleted.tsproj" <<'PY' || fail "the saved project does not hold exactly the points off level 2"
import json, sys
wanted = {f["properties"]["ref"]: f["properties"]
          for f in json.load(open(sys.argv[1]))["features"] if f["properties"]["level"] != 2}
project = json.load(open(sys.argv[2], encoding="utf-8"))
pois = [item for stage in project["stages"] for layer in stage["layers"]
        for item in layer.get("items", []) if item.get("type") == "POIItem"]
kept = {p["featureProperties"]["ref"]: p["featureProperties"] for p in pois}
assert len(pois) == len(kept) == 20, f"{len(pois)} points saved"
assert set(kept) == set(wanted), sorted(set(kept) ^ set(wanted))
assert all(kept[ref]["level"] == wanted[ref]["level"] for ref in kept), kept
PY

# --- Ctrl+Z: the ten back in one step -------------------------------------------------------------
key ctrl z
wait_for 08-undone level_2 10 || fail "Ctrl+Z did not bring the ten points on level 2 back"
resave "$saved" undone
expect undone "len(items('POIItem')) == 30 and sorted(p['featureProperties']['ref'] for p in items('POIItem')) == [f'P{n:02d}' for n in range(1, 31)]"

quit_editor
echo "PASS: the Hierarchy's search lists the imported lifts by name and the points on level 2 by their kept property; selecting those found and Delete remove exactly them, and one Ctrl+Z brings them back"
