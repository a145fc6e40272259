#pragma once

#include <cstddef>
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
    /// x, y of every point of the rings in their order, relative to the polygon's first point,
    /// in double precision from the file's own coordinates: the polygon is triangulated from
    /// these, so that its triangles do not depend on what else the file holds (the points above
    /// lie relative to the collection's centre, which every feature moves, and are rounded to
    /// floats there). Empty: triangulated from the points.
    std::vector<double> local{};
    /// The polygon's first point relative to the collection's centre: local + origin = point.
    double originX = 0.0;
    double originY = 0.0;
};

/**
 * Gives a polygon its local frame from the file's own coordinates of its points (x, y pairs in
 * the order of the GeoJSON rings, each ring with its closing point; `closingDropped` when the
 * polygon's rings leave the closing point out) and the collection's centre. Returns how many
 * positions it took; leaves the polygon as it was (returning 0) when fewer are available than
 * its rings need.
 */
std::size_t SetLocalFrame(Polygon& polygon, const double* positions, std::size_t available,
                          double centreX, double centreY, bool closingDropped);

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
    /// What warnings call it: its "name", else "feature " and its place in the collection.
    std::string name;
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
