/*
 * Gives a polygon a double-precision frame anchored at its first point, and turns the editor's
 * item codes and GeoJSON type names into enum values. The lookups keep no state and answer unknown
 * input with the UNKNOWN value instead of failing.
 */
#include "g2g/Geojson/Items.h"

namespace g2g::Geojson {

// The return value counts positions, not doubles, so a caller can step past them to the next
// polygon. One ring of 4 points with its closing point dropped needs 5 positions, fills 8 doubles
// and returns 5.
std::size_t SetLocalFrame(Polygon& polygon, const double* positions, std::size_t available,
                          double centreX, double centreY, bool closingDropped) {
    std::size_t needed = 0;
    for (const auto& ring : polygon.rings) {
        needed += ring.size() + (closingDropped ? 1 : 0);
    }
    // Rejecting needed == 0 here also protects the read of positions[0] below.
    if (positions == nullptr || needed == 0 || needed > available) {
        return 0;
    }
    const double x0 = positions[0];
    const double y0 = positions[1];
    polygon.local.clear();
    polygon.local.reserve(needed * 2);
    std::size_t at = 0;
    for (const auto& ring : polygon.rings) {
        for (std::size_t k = 0; k < ring.size(); ++k, ++at) {
            polygon.local.push_back(positions[2 * at] - x0);
            polygon.local.push_back(positions[2 * at + 1] - y0);
        }
        // Steps over the closing position still present in the source, so the next ring starts at
        // its own first point.
        if (closingDropped) {
            ++at;
        }
    }
    polygon.originX = x0 - centreX;
    polygon.originY = y0 - centreY;
    return needed;
}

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
