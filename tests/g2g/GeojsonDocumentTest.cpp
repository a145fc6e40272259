/*
 * The tests build a Document from GeoJSON held in memory and check what its constructor leaves
 * behind: sorted items, a bounding box, layer names and coordinates moved so that the box centre
 * becomes the origin. Parsing happens entirely during construction, so each test prepares the JSON
 * first and then only reads. Warnings go to the process-wide converter log, which a scoped capture
 * object listens to, and that object has to exist before the Document does. Odd but readable input
 * is expected to end in warnings, while values of the wrong JSON type surface as exceptions from
 * the JSON library.
 */
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "g2g/ConverterLog.h"
#include "g2g/Geojson/Document.h"

namespace {

using namespace g2g;
using namespace g2g::Geojson;
using Json = nlohmann::json;

/// Captures what the converter writes to its log while alive.
class CapturedLog {
public:
    // The log is given a pointer to mText, so this object must outlive its registration; the
    // destructor ends it before mText is destroyed.
    CapturedLog() : mPosition(GetConverterLog().registerStream(&mText, false)) {}
    ~CapturedLog() { GetConverterLog().deactivate(mPosition); }
    std::string text() const { return mText.str(); }
    int count(const std::string& what) const {
        int n = 0;
        // Each text() call returns a fresh copy, which works because the loop carries an index and
        // not an iterator. Restarting at at + 1 means overlapping matches would be counted too.
        for (auto at = text().find(what); at != std::string::npos; at = text().find(what, at + 1)) {
            ++n;
        }
        return n;
    }

private:
    // Declared before mPosition because members are initialised in declaration order, and the
    // initialiser of mPosition already hands out the address of this stream.
    std::ostringstream mText;
    int mPosition;
};

Json Feature(int code, Json geometry, Json properties = Json::object()) {
    // The code is written last, so it replaces a "type" passed in properties. The default argument
    // is an empty object, which lets this assignment work when no properties are given.
    properties["type"] = code;
    return {{"type", "Feature"},
            {"geometry", std::move(geometry)},
            {"properties", std::move(properties)}};
}

// The codes 0 to 3 select geometry, POI, graph node and graph edge. The features are listed out of
// that order to show that each goes to its own list.
TEST(GeojsonDocument, RecentresAndSortsTheItems) {
    Json root = {
            {"type", "FeatureCollection"},
            {"layerName", {{"Floor", 2}, {"Base", 0}}},
            {"features",
             {Feature(1, {{"type", "Point"}, {"coordinates", {10, 20, 7}}},
                      {{"layer", 2}, {"uuid", "poi"}}),
              Feature(3, {{"type", "LineString"}, {"coordinates", {{0, 0}, {4, 2}}}},
                      {{"uuid", "edge"}, {"from", "a"}, {"to", "b"}}),
              Feature(0,
                      {{"type", "Polygon"},
                       {"coordinates",
                        {{{1, 1}, {3, 1}, {3, 3}, {1, 1}}, {{2, 2}, {2.5, 2}, {2, 2}}}}},
                      {{"layer", 0}, {"uuid", "room"}}),
              Feature(0,
                      {{"type", "MultiPolygon"},
                       {"coordinates",
                        {{{{1, 1}, {2, 1}, {1, 2}, {1, 1}}}, {{{5, 5}, {6, 5}, {5, 6}, {5, 5}}}}}},
                      {{"layer", 1.9}, {"uuid", "pair"}}),
              Feature(2, {{"type", "Point"}, {"coordinates", {5, 10}}},
                      {{"uuid", "node"}, {"geometry", "room"}})}},
    };
    CapturedLog log;
    const Document document(std::move(root));

    // The positions span 0 to 10 in x and 0 to 20 in y, so the centre and the half extent are both
    // (5, 10). The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(document.centre(), (std::array<float, 2>{5, 10}));
    EXPECT_EQ(document.halfExtent(), (std::array<float, 2>{5, 10}));
    ASSERT_EQ(document.pois().size(), 1u);
    EXPECT_EQ(document.pois()[0].x, 5.0f);
    EXPECT_EQ(document.pois()[0].y, 10.0f);
    EXPECT_EQ(document.pois()[0].layer, 2);
    ASSERT_EQ(document.graphEdges().size(), 1u);
    const GraphEdge& edge = document.graphEdges()[0];
    ASSERT_EQ(edge.points.size(), 2u);
    // Edge points move by the same centre: (0, 0) becomes (-5, -10) and (4, 2) becomes (-1, -8).
    EXPECT_EQ(edge.points[0].x, -5.0f);
    EXPECT_EQ(edge.points[0].y, -10.0f);
    EXPECT_EQ(edge.points[1].x, -1.0f);
    EXPECT_EQ(edge.points[1].y, -8.0f);
    EXPECT_EQ(edge.from, "a");
    EXPECT_EQ(edge.to, "b");
    ASSERT_EQ(document.graphNodes().size(), 1u);
    EXPECT_EQ(document.graphNodes()[0].geometry, "room");
    EXPECT_EQ(document.graphNodes()[0].x, 0.0f);

    // Polygons and multipolygons share one list, in the order of the features. A polygon becomes a
    // single entry in polygons, with its hole as the second ring.
    ASSERT_EQ(document.geometries().size(), 2u);
    const Geometry& room = document.geometries()[0];
    EXPECT_EQ(room.geometryType, GEOMETRY_POLYGON);
    ASSERT_EQ(room.polygons.size(), 1u);
    ASSERT_EQ(room.polygons[0].rings.size(), 2u);
    EXPECT_EQ(room.polygons[0].rings[0].size(), 4u); // the closing position stays
    EXPECT_EQ(room.polygons[0].rings[1][1].x, -2.5f);
    const Geometry& pair = document.geometries()[1];
    EXPECT_EQ(pair.layer, 1); // numbers truncate
    EXPECT_EQ(pair.uuid, "pair");
    ASSERT_EQ(pair.polygons.size(), 2u);
    EXPECT_EQ(pair.polygons[1].rings[0][0].y, -5.0f);

    // The JSON is rewritten in place; a third coordinate is left alone.
    EXPECT_EQ(document.root()["features"][0]["geometry"]["coordinates"], (Json{5.0, 10.0, 7}));

    // The count is the highest layer number plus one, not the number of names: layers 0 and 2 give
    // 3, and the unnamed layer 1 reads as an empty string.
    EXPECT_EQ(document.layerCount(), 3);
    EXPECT_EQ(document.LayerName(0), "Base");
    EXPECT_EQ(document.LayerName(1), "");
    EXPECT_EQ(document.LayerName(2), "Floor");
    EXPECT_EQ(log.text(), "");
}

TEST(GeojsonDocument, RoundsTheCentreToSinglePrecisionBeforeSubtracting) {
    Json root = {{"layerName", Json::object()},
                 {"features",
                  {Feature(1, {{"type", "Point"}, {"coordinates", {500000.3, 0}}},
                           {{"layer", 0}, {"uuid", "p"}})}}};
    const Document document(std::move(root));
    // Floats near 500000 are 0.03125 apart, so 500000.3 rounds to 500000.3125. Subtracting that
    // from the double coordinate leaves about -0.0125; with both sides at the same precision the
    // result would be 0.
    EXPECT_EQ(document.centre()[0], 500000.3125f);
    EXPECT_NEAR(document.pois()[0].x, -0.0125f, 1e-6f);
    EXPECT_EQ(document.layerCount(), 0);
}

TEST(GeojsonDocument, ToleratesUnknownKindsAndTypesWithWarnings) {
    const Json multiPoint = Feature(0, {{"type", "MultiPoint"}, {"coordinates", {{100, 100}}}},
                                    {{"layer", 0}, {"uuid", "m"}});
    Json root = {{"features",
                  {multiPoint,
                   Feature(4, {{"type", "Point"}, {"coordinates", {0, 0}}}),
                   {{"type", "Feature"},
                    {"geometry", {{"type", "Point"}, {"coordinates", {2, 2}}}},
                    {"properties", {{"type", "x"}}}},
                   {{"type", "Feature"}, {"geometry", nullptr}, {"properties", {{"type", 9}}}}}}};
    CapturedLog log;
    const Document document(std::move(root));

    // An unsupported geometry type still yields an item, but one without polygons.
    ASSERT_EQ(document.geometries().size(), 1u);
    EXPECT_EQ(document.geometries()[0].geometryType, GEOMETRY_MULTI_POINT);
    EXPECT_TRUE(document.geometries()[0].polygons.empty());
    // The multipoint is neither bounded nor moved: the box comes from the two points alone.
    EXPECT_EQ(document.centre(), (std::array<float, 2>{1, 1}));
    EXPECT_EQ(document.root()["features"][0], multiPoint);
    EXPECT_EQ(log.count("[[WARNING]] : Cannot parse feature.geometry.type.\n"),
              2); // multipoint, null geometry
    EXPECT_EQ(log.count("[[WARNING]] : Unknown Primitive met during translating near to origin.\n"),
              2);
    EXPECT_EQ(
            log.count(
                    "[[WARNING]] : In CreateGeometryItem, feature.geometry.type was not an supported type.\n"),
            1);
    EXPECT_EQ(log.count("[[WARNING]] : No such entry feature.geometry.type.\n"), 2);
    EXPECT_EQ(log.count("[[WARNING]] : No such entry feature.properties.type.\n"), 1);
    // The codes 4 and 9 and the text "x" each miss the known item kinds. Their features are
    // dropped from the lists, yet the points of the first and third still shape the box.
    EXPECT_EQ(log.count("[[WARNING]] : Unknown Geojson::Item met during parse-stage.\n"), 3);
    EXPECT_NE(log.text().find(R"({"geometry":{"coordinates":[[100,100]],"type":"MultiPoint"})"),
              std::string::npos);
    // A missing "layerName" gives -1, which is distinct from the 0 given by an empty object.
    EXPECT_EQ(document.layerCount(), -1);
    EXPECT_NE(log.text().find("[[WARNING]]: No \"layerName\" object in geojson\n"),
              std::string::npos);
}

TEST(GeojsonDocument, AnEmptyCollectionHasNoBox) {
    const Document document(Json{{"type", "FeatureCollection"}, {"layerName", {{"A", 0}}}});
    EXPECT_EQ(document.centre(), (std::array<float, 2>{0, 0}));
    // A negative extent marks a box that no position has entered, while the centre stays usable at
    // zero. Layer names are still read although there are no features.
    EXPECT_EQ(document.halfExtent()[0], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(document.halfExtent()[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(document.layerCount(), 1);
}

TEST(GeojsonDocument, MalformedItemsRaiseTheJsonLibrarysErrors) {
    // The label identifies the case in a failure trace, and error is a fragment of the expected
    // exception text, since the library puts its own prefix before it.
    struct Fault {
        const char* label;
        Json root;
        const char* error;
    };
    const Json point = {{"type", "Point"}, {"coordinates", {0, 0}}};
    const Fault faults[] = {
            {"geometry without uuid",
             {{"features", {Feature(0, point, {{"layer", 0}})}}},
             "type must be string, but is null"},
            {"POI with a text layer",
             {{"features", {Feature(1, point, {{"layer", "0"}, {"uuid", "u"}})}}},
             "type must be number, but is string"},
            {"position of one number",
             {{"features",
               {Feature(2, {{"type", "Point"}, {"coordinates", {1}}},
                        {{"uuid", "n"}, {"geometry", ""}})}}},
             "type must be number, but is null"},
            {"ring of numbers",
             {{"features",
               {Feature(0, {{"type", "Polygon"}, {"coordinates", {{1, 2}}}},
                        {{"layer", 0}, {"uuid", "u"}})}}},
             "cannot use operator[] with a numeric argument with number"},
            {"layer name not a number",
             {{"features", Json::array()}, {"layerName", {{"A", "0"}}}},
             "type must be number, but is string"},
            {"layer names in an array",
             {{"features", Json::array()}, {"layerName", {1, 2}}},
             "cannot use key() for non-object iterators"},
            {"features not an array",
             {{"features", "x"}},
             "cannot use operator[] with a numeric argument with string"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.label);
        try {
            // The table is const and the Document consumes its argument, so each case works on a
            // copy.
            Json root = fault.root;
            const Document document(std::move(root));
            // This records the failure without leaving the function, so the remaining cases still
            // run.
            ADD_FAILURE() << "no error raised";
        } catch (const Json::exception& error) {
            EXPECT_NE(std::string(error.what()).find(fault.error), std::string::npos)
                    << error.what();
        }
    }
}

} // namespace
