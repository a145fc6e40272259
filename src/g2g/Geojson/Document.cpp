/*
 * Reads a GeoJSON tree into typed lists of rooms, points of interest, graph nodes and graph edges,
 * plus a table of layer names. The tree is first shifted in place so that its bounding box is
 * centred near the origin, and the polygon coordinates from before the shift are kept alongside.
 * The item lists are then read from the shifted tree, with the kept coordinates used to set each
 * polygon's local frame. Unknown kinds of feature only cause a warning, while missing or mistyped
 * members of a known kind raise an error that ends the parse.
 */
#include "g2g/Geojson/Document.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <ostream>

#include "g2g/ConverterLog.h"
#include "g2g/JsonRead.h"

namespace g2g::Geojson {

using namespace JsonRead;

namespace {

void Warn(const char* text, const Json* feature = nullptr) {
    ConverterLog& log = GetConverterLog();
    log << text;
    if (feature != nullptr) {
        // A log line must not fail on text that is not UTF-8.
        log << feature->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    log << std::endl;
}

/// Calls visit on every position (an array of at least two numbers) of the geometry's coordinates,
/// nested as its type says; returns false for a type without positions of its own.
template <typename JsonRef, typename Visit>
bool ForEachPosition(JsonRef& coordinates, GeometryType type, Visit&& visit) {
    // Null counts as an empty array here; any other value that is not an array is rejected by
    // RequireArray.
    auto each = [](JsonRef& array, auto&& inner) {
        if (array.is_null()) {
            return;
        }
        RequireArray(array);
        for (auto& element : array) {
            inner(element);
        }
    };
    // The nesting grows by one array level per case: a point is itself a position, a line is a
    // list of them, a polygon a list of rings, a multipolygon a list of polygons.
    switch (type) {
    case GEOMETRY_POINT: visit(coordinates); return true;
    case GEOMETRY_LINE_STRING: each(coordinates, visit); return true;
    case GEOMETRY_POLYGON:
        each(coordinates, [&](JsonRef& ring) { each(ring, visit); });
        return true;
    case GEOMETRY_MULTI_POLYGON:
        each(coordinates,
             [&](JsonRef& polygon) { each(polygon, [&](JsonRef& ring) { each(ring, visit); }); });
        return true;
    default: return false;
    }
}

/// The position of a point feature, from elements 0 and 1 of its coordinates.
Point2 PointOf(const Json& feature) {
    const Json& position = Member(Member(feature, "geometry"), "coordinates");
    return {Number(Element(position, 0)), Number(Element(position, 1))};
}

// On a mutable tree operator[] inserts null for a missing key instead of raising, so call this
// only once GetGeometryType has found a geometry object.
Json& Coordinates(Json& feature) { return feature["geometry"]["coordinates"]; }

} // namespace

Document::Document(Json&& root) : mRoot(std::make_unique<Json>(std::move(root))) {
    ParseDocument();
}

Document::Document(const std::filesystem::path& path) : mSourcePath(path) {
    std::ifstream in(path, std::ios::binary);
    mRoot = std::make_unique<Json>(Json::parse(in));
    ParseDocument();
}

Document::~Document() = default;

std::string Document::LayerName(std::int32_t index) const {
    // Uses find rather than operator[], so asking for an unnamed layer adds no entry and gives an
    // empty string.
    const auto found = mLayerNames.find(index);
    return found == mLayerNames.end() ? std::string() : found->second;
}

void Document::ParseDocument() {
    // Must run first: ParseItems copies positions out of the tree and needs them already shifted,
    // and it also uses the centre and the original coordinates recorded here.
    TranslateNearOrigin();
    ParseItems();
    ReadLayerNames();
}

// Tests each level before going deeper, so a malformed feature gives the unknown type and a
// warning instead of an error.
GeometryType Document::GetGeometryType(const Json& feature) {
    if (feature.is_object()) {
        const auto geometry = feature.find("geometry");
        if (geometry != feature.end() && geometry->is_object()) {
            const auto type = geometry->find("type");
            if (type != geometry->end() && type->is_string()) {
                return GeometryTypeFromName(type->get<std::string>());
            }
        }
    }
    Warn("[[WARNING]] : No such entry feature.geometry.type.\n", &feature);
    return GEOMETRY_UNKNOWN;
}

// The kind is a numeric code; a type given as text counts as missing.
Item Document::GetItemKind(const Json& feature) {
    if (feature.is_object()) {
        const auto properties = feature.find("properties");
        if (properties != feature.end() && properties->is_object()) {
            const auto type = properties->find("type");
            if (type != properties->end() && type->is_number()) {
                return ItemKindFromCode(Integer(*type));
            }
        }
    }
    Warn("[[WARNING]] : No such entry feature.properties.type.\n", &feature);
    return GEOJSON_ITEM_UNKNOWN;
}

std::array<double, 4> Document::FeatureBounds(const Json& feature) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    // The box starts inverted, smallest value at the largest double and the reverse. A feature
    // without positions returns it unchanged, and merging that into the collection's box has no
    // effect.
    std::array<double, 4> box{kLargest, -kLargest, kLargest, -kLargest};
    const GeometryType type = GetGeometryType(feature);
    const Json* coordinates = nullptr;
    if (type == GEOMETRY_POINT || type == GEOMETRY_LINE_STRING || type == GEOMETRY_POLYGON ||
        type == GEOMETRY_MULTI_POLYGON) {
        coordinates = &Member(Member(feature, "geometry"), "coordinates");
    }
    // For a type without readable coordinates the pointer stays null and the walk is skipped.
    const bool known = coordinates != nullptr &&
                       ForEachPosition(*coordinates, type, [&](const Json& position) {
                           const double x = Element(position, 0).get<double>();
                           const double y = Element(position, 1).get<double>();
                           box[0] = std::min(box[0], x);
                           box[1] = std::max(box[1], x);
                           box[2] = std::min(box[2], y);
                           box[3] = std::max(box[3], y);
                       });
    if (!known) {
        Warn("[[WARNING]] : Cannot parse feature.geometry.type.\n", &feature);
    }
    return box;
}

// Works in two passes, because the centre is known only after every feature has been measured. The
// first merges the feature boxes, the second subtracts the centre from each position in the tree.
void Document::TranslateNearOrigin() {
    Json& root = *mRoot;
    Json* features = nullptr;
    if (root.is_object() && root.contains("features")) {
        features = &root["features"];
    } else {
        Member(root, "features"); // a root that is not an object raises the library's error
    }
    const std::size_t count = features == nullptr || features->is_null() ? 0 : features->size();

    constexpr double kLargest = std::numeric_limits<double>::max();
    std::array<double, 4> box{kLargest, -kLargest, kLargest, -kLargest};
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<double, 4> bounds = FeatureBounds(Element(*features, i));
        box[0] = std::min(box[0], bounds[0]);
        box[1] = std::max(box[1], bounds[1]);
        box[2] = std::min(box[2], bounds[2]);
        box[3] = std::max(box[3], bounds[3]);
    }
    // For x from 100 to 300 the centre is 200 and the half extent 100. Without any position the
    // two starting limits cancel and the centre is 0. Rounding to float can move the centre: x
    // from 16777216 to 16777218 has its middle at 16777217, which becomes 16777216, so the shifted
    // values are 0 and 2 rather than -1 and 1.
    mCentre = {static_cast<float>((box[0] + box[1]) / 2.0),
               static_cast<float>((box[2] + box[3]) / 2.0)};
    mHalfExtent = {static_cast<float>((box[1] - box[0]) / 2.0),
                   static_cast<float>((box[3] - box[2]) / 2.0)};

    // The rounded centre is subtracted, so that the root matrix puts the data back exactly.
    const double cx = mCentre[0];
    const double cy = mCentre[1];
    // One slot per feature, in the order of the features array, so that ParseItems can look up the
    // originals by the same index. Slots of points, lines and unknown types stay empty.
    mOriginals.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        Json& feature = (*features)[i];
        const GeometryType type = GetGeometryType(feature);
        bool known = false;
        // Polygons are triangulated from their own coordinates (see Polygon::local).
        if (type == GEOMETRY_POLYGON || type == GEOMETRY_MULTI_POLYGON) {
            std::vector<double>& original = mOriginals[i];
            // Stores x, y pairs in one flat run across all rings and polygons. This must happen
            // before the subtraction below overwrites the values.
            ForEachPosition(Coordinates(feature), type, [&](Json& position) {
                original.push_back(Element(position, 0).get<double>());
                original.push_back(Element(position, 1).get<double>());
            });
        }
        if (type == GEOMETRY_POINT || type == GEOMETRY_LINE_STRING || type == GEOMETRY_POLYGON ||
            type == GEOMETRY_MULTI_POLYGON) {
            known = ForEachPosition(Coordinates(feature), type, [&](Json& position) {
                const double x = Element(position, 0).get<double>();
                const double y = Element(position, 1).get<double>();
                // Only the first two elements change; a third one, such as a height, is left as it
                // was.
                position[0] = x - cx;
                position[1] = y - cy;
            });
        }
        if (!known) {
            Warn("[[WARNING]] : Unknown Primitive met during translating near to origin.\n",
                 &feature);
        }
    }
}

const std::vector<double>& Document::originalPositions(std::size_t feature) const {
    // The static empty vector gives the returned reference something lasting to refer to when the
    // index is past the end.
    static const std::vector<double> kNone;
    return feature < mOriginals.size() ? mOriginals[feature] : kNone;
}

std::vector<Point2> Document::ReadPointList(const Json& positions) {
    std::vector<Point2> points;
    if (positions.is_null()) {
        return points;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Json& position = Element(positions, i);
        points.push_back({Number(Element(position, 0)), Number(Element(position, 1))});
    }
    return points;
}

// Keeps the rings in tree order, the same order in which the original coordinates were recorded,
// so the two can be matched up by counting. Null gives a polygon without rings.
Polygon Document::ReadPolygon(const Json& rings) {
    Polygon polygon;
    if (rings.is_null()) {
        return polygon;
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
        polygon.rings.push_back(ReadPointList(Element(rings, i)));
    }
    return polygon;
}

std::vector<Polygon> Document::ReadMultiPolygon(const Json& polygons) {
    std::vector<Polygon> result;
    if (polygons.is_null()) {
        return result;
    }
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        result.push_back(ReadPolygon(Element(polygons, i)));
    }
    return result;
}

// Leaves the name to ParseItems, where the feature's index is at hand for a substitute. An
// unsupported geometry type yields an item without polygons, which is still returned and added to
// the list.
Geometry Document::CreateGeometryItem(const Json& feature) {
    const Json& properties = Member(feature, "properties");
    Geometry item;
    item.layer = Integer(Member(properties, "layer"));
    item.uuid = String(Member(properties, "uuid"));
    item.geometryType = GetGeometryType(feature);
    const Json& coordinates = Member(Member(feature, "geometry"), "coordinates");
    if (item.geometryType == GEOMETRY_POLYGON) {
        item.polygons.push_back(ReadPolygon(coordinates));
    } else if (item.geometryType == GEOMETRY_MULTI_POLYGON) {
        item.polygons = ReadMultiPolygon(coordinates);
    } else {
        Warn("[[WARNING]] : In CreateGeometryItem, feature.geometry.type was not an supported type.\n",
             &feature);
    }
    return item;
}

void Document::ParseItems() {
    mGeometries.clear();
    mPois.clear();
    mGraphNodes.clear();
    mGraphEdges.clear();
    // The features are visited by index because that index also selects the original coordinates
    // and forms the substitute name.
    const Json& features = Member(*mRoot, "features");
    const std::size_t count = features.is_null() ? 0 : features.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Json& feature = Element(features, i);
        switch (GetItemKind(feature)) {
        case GEOJSON_ITEM_GEOMETRY: {
            Geometry item = CreateGeometryItem(feature);
            const Json& name = Member(Member(feature, "properties"), "name");
            // The index counts from 0 over all features, not just rooms: the fourth feature, when
            // its name is null, becomes "feature 3".
            item.name = name.is_string() ? name.get<std::string>() : "feature " + std::to_string(i);
            const std::vector<double>& original = originalPositions(i);
            // Counts the doubles already used up by earlier polygons of this feature, not the
            // positions.
            std::size_t taken = 0;
            // The polygons of one feature share a flat run of originals, so each starts where the
            // last one stopped. With 16 doubles and a first polygon that uses 5 positions, taken
            // becomes 10 and the second is offered the remaining 3 positions. The min keeps the
            // pointer within the vector and the unsigned subtraction from wrapping.
            for (Polygon& polygon : item.polygons) {
                taken += SetLocalFrame(polygon, original.data() + std::min(taken, original.size()),
                                       (original.size() - std::min(taken, original.size())) / 2,
                                       mCentre[0], mCentre[1], false) *
                         2;
            }
            mGeometries.push_back(std::move(item));
            break;
        }
        case GEOJSON_ITEM_POI: {
            const Json& properties = Member(feature, "properties");
            Poi poi;
            poi.layer = Integer(Member(properties, "layer"));
            poi.uuid = String(Member(properties, "uuid"));
            const Point2 position = PointOf(feature);
            poi.x = position.x;
            poi.y = position.y;
            mPois.push_back(std::move(poi));
            break;
        }
        case GEOJSON_ITEM_GNODE: {
            const Json& properties = Member(feature, "properties");
            GraphNode node;
            node.geometry = String(Member(properties, "geometry"));
            node.uuid = String(Member(properties, "uuid"));
            const Point2 position = PointOf(feature);
            node.x = position.x;
            node.y = position.y;
            mGraphNodes.push_back(std::move(node));
            break;
        }
        // The ends are kept as text and not looked up here, so an edge may come before its nodes
        // in the collection.
        case GEOJSON_ITEM_GEDGE: {
            const Json& properties = Member(feature, "properties");
            GraphEdge edge;
            edge.uuid = String(Member(properties, "uuid"));
            edge.from = String(Member(properties, "from"));
            edge.to = String(Member(properties, "to"));
            edge.points = ReadPointList(Member(Member(feature, "geometry"), "coordinates"));
            mGraphEdges.push_back(std::move(edge));
            break;
        }
        default:
            Warn("[[WARNING]] : Unknown Geojson::Item met during parse-stage.\n", &feature);
            break;
        }
    }
}

// A missing table is not an error at this point: the count of -1 is the signal, and
// ConvertGeojsonToGlb refuses the collection on it.
void Document::ReadLayerNames() {
    const Json& root = *mRoot;
    if (!root.is_object() || !root.contains("layerName")) {
        Warn("[[WARNING]]: No \"layerName\" object in geojson");
        mLayerCount = -1;
        mLayerNames.clear();
        return;
    }
    // Starting at -1 makes an empty table end with a count of 0, distinct from the -1 of a missing
    // one.
    mLayerCount = -1;
    const Json& names = root["layerName"];
    // Plain iterators: key() of anything but an object raises the library's error.
    for (auto entry = names.begin(); entry != names.end(); ++entry) {
        // The JSON maps names to indices and is turned round here. If two names share an index,
        // the one iterated later replaces the other.
        const std::int32_t index = Integer(entry.value());
        mLayerNames[index] = entry.key();
        mLayerCount = std::max(mLayerCount, index);
    }
    // The count is the largest index plus one, not the number of names: indices 0 and 2 give 3,
    // and LayerName(1) is then empty.
    mLayerCount += 1;
}

} // namespace g2g::Geojson
