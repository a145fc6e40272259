#!/usr/bin/env bash
# Writes the shape-layer fixtures with GDAL from the GeoJSON sources beside this script:
# an ESRI shapefile and a SQLite table of WKB geometry per source. Run from this folder.
set -euo pipefail
cd "$(dirname "$0")"
for source in points points3d lines lines3d polygons polygons3d multipoints; do
    rm -f "$source".shp "$source".shx "$source".dbf "$source".prj "$source".cpg "$source".sqlite
    ogr2ogr -f "ESRI Shapefile" "$source.shp" "$source.geojson"
    ogr2ogr -f SQLite "$source.sqlite" "$source.geojson"
done
# The .dbf attribute tables, projections and code pages are not read by the layer.
rm -f ./*.dbf ./*.prj ./*.cpg
# A table of SpatiaLite geometry blobs (not WKB): GDAL writes the SpatiaLite database, and only
# the geometry table is kept, so the fixture stays small.
rm -f points_spatialite.sqlite
scratch="$(mktemp -d)"
ogr2ogr -f SQLite -dsco SPATIALITE=YES -nln points_spatialite "$scratch/full.sqlite" points.geojson
FULL="$scratch/full.sqlite" python3 - <<'PY'
import os, sqlite3
rows = sqlite3.connect(os.environ['FULL']).execute(
    'select id, GEOMETRY from points_spatialite').fetchall()
out = sqlite3.connect('points_spatialite.sqlite')
out.execute('create table points_spatialite (id integer primary key, GEOMETRY blob)')
out.executemany('insert into points_spatialite values (?, ?)', rows)
out.commit()
PY
rm -rf "$scratch"
