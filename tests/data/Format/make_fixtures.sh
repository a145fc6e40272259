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
