#!/usr/bin/env bash
# A POI's category picked as a new user does it in the running editor, on a virtual X server of
# its own, and carried through GeoJSON as OpenStreetMap tools read it:
# - a POI placed in the top view gets its category from the selector of its inspector (part of
#   the category's name typed, the first match clicked), and the saved project holds it;
# - File > Export > GeoJSON writes the POI with the category's number, display code and
#   OpenStreetMap tags, in a file geojsonhint takes;
# - File > Import > GeoJSON of that file into the POI layer of a new project gives the POI the same
#   category.
#
# Usage: POICategoryEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-category-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-category-artifacts
here="$(dirname "${BASH_SOURCE[0]}")"
root="$(cd "$here/../../../../.." && pwd)"
source "$here/EndToEndSupport.sh"
plan() { python3 "$here/EndToEndPlan.py" "$@"; }
site="$work/projects/site"
exported="$work/projects/exported"
mkdir -p "$site" "$exported"
saved="$site/site.tsproj"
expect() { plan check "$work/$1.tsproj" "$2" || fail "after $1: $2"; }

sign_in category
new_project
save_project_as "$saved"
shape_tool_in_top_view
key p
# Picks reach every layer, not only the current one.
key backslash

# --- a POI placed and its category picked in the inspector ------------------------------------
key t
sleep 0.5
click 400 500
key a
resave "$saved" placed
expect placed "len(items('POIItem')) == 1 and items('POIItem')[0].get('category', 0) == 0"
click 400 500
xdotool mousemove 640 500; sleep 0.5
shot 03-picked
# The inspector's category part: "Category is not set" on yellow, the search field under it.
above "$(mean 03-picked 1040 575 220 16)" 0.6 || fail "the inspector shows no unset category"
click 1110 612
type_text "Restr"
sleep 1
shot 04-results
click 1150 641
xdotool mousemove 640 500; sleep 0.5
shot 05-chosen
# The yellow box gave way to the category's name.
above 0.5 "$(mean 05-chosen 1040 575 220 16)" || fail "the category was not taken"
resave "$saved" chosen
expect chosen "items('POIItem')[0].get('category') == 40100"

# --- exported as GeoJSON ---------------------------------------------------------------------------
open_menu 96 || fail "the File menu did not open"
click 95 301
sleep 0.5
click 330 301
sleep 1
shot 06-export-dialog
click 721 868
choose_path 'Export all stages to folder as GeoJSON' "$exported/"
geojson_written() { compgen -G "$exported/*.geojson" >/dev/null; }
wait_until 30 geojson_written || fail "no GeoJSON file was written"
sleep 1
file="$(ls "$exported"/*.geojson | head -n1)"
cp "$file" "$artifacts/exported.geojson"
node "$root/.tools/node_modules/@mapbox/geojsonhint/bin/geojsonhint" "$file" ||
    fail "geojsonhint refuses the exported file"
python3 - "$file" <<'PY' || fail "the exported POI does not carry its category"
import json, sys
features = json.load(open(sys.argv[1]))["features"]
pois = [f["properties"] for f in features if f["properties"].get("type") == 1]
assert len(pois) == 1, pois
p = pois[0]
assert p["ncode"] == 40100 and p["dp_code"] == 40100, p
assert p["osm_tags"] == {"amenity": "toilets"}, p
PY

# --- imported into a new project -------------------------------------------------------------------
new_project
sleep 1
import_geojson_into_poi_layer "$file"
sleep 1
shot 07-imported
copy="$site/copy.tsproj"
save_project_as "$copy"
cp "$copy" "$work/imported.tsproj"
cp "$copy" "$artifacts/imported.tsproj"
expect imported "len(items('POIItem')) == 1 and items('POIItem')[0].get('category') == 40100"

quit_editor
echo "PASS: a category picked in the POI inspector by part of its name is saved, exported to GeoJSON with its number, display code and OpenStreetMap tags, and imported back as the same category"
