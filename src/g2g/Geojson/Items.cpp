#include "g2g/Geojson/Items.h"

namespace g2g::Geojson {

Item ItemKindFromCode(std::int32_t code) {
    switch (code) {
    case 0: return GEOJSON_ITEM_GEOMETRY;
    case 1: return GEOJSON_ITEM_POI;
    case 2: return GEOJSON_ITEM_GNODE;
    case 3: return GEOJSON_ITEM_GEDGE;
    default: return GEOJSON_ITEM_UNKNOWN;
    }
}

GeometryType GeometryTypeFromName(const std::string& name) {
    static const std::pair<const char*, GeometryType> kNames[] = {
            {"Point", GEOMETRY_POINT},
            {"LineString", GEOMETRY_LINE_STRING},
            {"Polygon", GEOMETRY_POLYGON},
            {"MultiPoint", GEOMETRY_MULTI_POINT},
            {"MultiLineString", GEOMETRY_MULTI_LINE_STRING},
            {"MultiPolygon", GEOMETRY_MULTI_POLYGON},
            {"GeometryCollection", GEOMETRY_COLLECTION},
    };
    for (const auto& [text, type] : kNames) {
        if (name == text) {
            return type;
        }
    }
    return GEOMETRY_UNKNOWN;
}

} // namespace g2g::Geojson
