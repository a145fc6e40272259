#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace g2g::Geojson {

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

/// Rings of points in the order of the GeoJSON coordinates (outer ring first, then holes), as
/// read: closing position included, closure and orientation unchecked.
struct Polygon {
    std::vector<std::vector<Point2>> rings;
};

/// The kind of an item, from the item code the editor writes into "properties"."type".
enum Item : std::int32_t {
    GEOJSON_ITEM_UNKNOWN = 0,
    GEOJSON_ITEM_GEOMETRY = 1,
    GEOJSON_ITEM_POI = 2,
    GEOJSON_ITEM_GNODE = 3,
    GEOJSON_ITEM_GEDGE = 4,
};

/// Maps the editor's item codes 0 (geometry), 1 (POI), 2 (graph node), 3 (graph edge) to Item.
Item ItemKindFromCode(std::int32_t code);

/// The code of a GeoJSON geometry type name (compared exactly).
enum GeometryType : std::int32_t {
    GEOMETRY_UNKNOWN = 0,
    GEOMETRY_POINT = 1,
    GEOMETRY_LINE_STRING = 2,
    GEOMETRY_POLYGON = 3,
    GEOMETRY_MULTI_POINT = 4,
    GEOMETRY_MULTI_LINE_STRING = 5,
    GEOMETRY_MULTI_POLYGON = 6,
    GEOMETRY_COLLECTION = 7,
};

GeometryType GeometryTypeFromName(const std::string& name);

/// A geometry item: its polygons (none unless the geometry is a Polygon or MultiPolygon).
struct Geometry {
    std::vector<Polygon> polygons;
    std::int32_t geometryType = GEOMETRY_UNKNOWN;
    std::int32_t layer = 0;
    std::string uuid;
};

struct Poi {
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t layer = 0;
    std::string uuid;
};

/// A route-graph node; geometry names the linked geometry item (empty when none).
struct GraphNode {
    float x = 0.0f;
    float y = 0.0f;
    std::string geometry;
    std::string uuid;
};

/// A route-graph edge between the nodes named by from and to.
struct GraphEdge {
    std::vector<Point2> points;
    std::string from;
    std::string to;
    std::string uuid;
};

} // namespace g2g::Geojson
