// GeoJSON exchange: the feature writers, file export, import and its hardening.

#include "ProjectFileTestSupport.h"
#include "GeoJSONTest.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/ProjContext.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Core/PolygonTriangulator.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerReorder.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <math/vec3.h>
#include <nlohmann/json.hpp>
#include <geos_c.h>
#include <proj.h>
#include <simdjson.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <algorithm>
#include <iomanip>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <unistd.h>
#include <sstream>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using filament::math::double3;
using nlohmann::json;
using nlohmann::ordered_json;
using Shape = Impl::FeatureD;
using Testing::GeoJSONTest;
using Testing::ProjectFixture;
using Testing::ReadFile;

// Collects member names in the order they were inserted, which ordered_json keeps, so a test can
// compare the order of keys as well as their presence. A plain nlohmann::json would list them
// sorted by name and hide a changed order.
std::vector<std::string> FeatureKeys(const ordered_json& value) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Reads in binary mode, so comparisons see the bytes as they lie on disk. A file that cannot be
// opened gives an empty string, the same as an empty file; a test comparing two such texts has to
// check that one of them holds something.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command and returns its output followed by "EXIT n", where n is the raw status from
// pclose: 0 for success, while an exit code of 1 shows as 256 on Linux. When popen fails the
// result is empty and has no EXIT mark. Paths are quoted by the callers.
std::string RunTool(const std::string& command) {
    std::string output;
    // Standard error joins the pipe, so a tool's complaint appears in the message of a failed
    // expectation. In a pipeline such as "printf ... | cs2cs ..." the redirection applies to the
    // last command.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        output += "\nEXIT " + std::to_string(pclose(pipe));
    }
    return output;
}

/// Every exported file passes geojsonhint without a single remark (the compact form lists
/// warnings such as the right-hand rule too) and is read by GDAL with the expected feature count.
void ExpectValidGeoJSON(const fs::path& file, int features) {
    // Many tests call this helper, some for several files, so the trace says which file a failure
    // belongs to.
    SCOPED_TRACE(file.string());
    const fs::path hint = fs::path(TESSARY_GEOJSONHINT_DIR) / "bin" / "geojsonhint";
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line.
    ASSERT_TRUE(fs::exists(hint)) << "run scripts/setup to install geojsonhint";
    const std::string hinted =
            RunTool("node '" + hint.string() + "' --format compact '" + file.string() + "'");
    // Two checks are needed: the exit status tells of failure, and a search for "line " finds
    // remarks of any rank, since the compact form puts a line number before each.
    EXPECT_NE(hinted.find("EXIT 0"), std::string::npos) << hinted;
    EXPECT_EQ(hinted.find("line "), std::string::npos) << hinted;
    // The file is opened read-only (-ro) and its layers are summed up without listing features
    // (-al -so). The count proves that GDAL took in each feature rather than dropping ones it
    // could not use.
    const std::string info = RunTool("ogrinfo -ro -al -so '" + file.string() + "'");
    EXPECT_NE(info.find("Feature Count: " + std::to_string(features)), std::string::npos) << info;
}

// Parses into ordered_json to keep the file's key order. Malformed text throws, which gtest
// reports as a failure of the running test.
ordered_json ReadOrdered(const fs::path& path) {
    std::ifstream is(path);
    return ordered_json::parse(is);
}


// One file is checked three ways: by outside tools, against the writer's whole tree printed at
// once, and key by key. The last part exports by stage, with a third layer added, to check how the
// file name is formed.
TEST_F(GeoJSONTest, StageExportWritesKeysInOrderAndValidFiles) {
    f.layer->SetName("Ground");
    f.layer->hint = 1;
    // The last list gives each run its parent: -1 marks an outer ring, and 0 makes the second
    // square a hole of run 0.
    GeometryItem* polygon = AddShape(f.layer, Shape::KindPolygons,
                                     {Square(0, 0, 10), Square(2, -2, 2)}, {-1, 0}, "hall");
    GeometryItem* line = AddShape(f.layer, Shape::KindLines, {{{0, 0, 5}, {4, 0, 5}, {4, 0, 9}}});
    Layer* pois = AddLayer("POI", kLayerSymbol, 6);
    POIItem* poi = AddPOI(pois, "Cafe", {3, 0, -4});
    poi->geometry = polygon;
    Layer* route = AddLayer("Route", kLayerRoute, 7);
    // The route layer is not in the first list, so its node appears only in the export by stage
    // below, which has four features instead of three.
    Add<GraphNodeItem>(route)->setPosition({1, 0, 1});

    ExportGeoJSONOptions options;
    options.identifierType = kIdentifierId;
    options.lists = {{f.layer, pois}};
    // The name is given with ".json" and the file appears as ".geojson": the export replaces the
    // extension, so callers must look for the result under the changed name.
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "one.json", options.lists[0], options));
    ASSERT_TRUE(fs::exists(folder / "one.geojson"));
    ExpectValidGeoJSON(folder / "one.geojson", 3);

    // Streamed feature by feature, the file holds the bytes of the collection's whole tree
    // printed with four spaces.
    ExporterGeoJSON tree(options.lists[0]);
    // The tree writer gets the same identifier and annotation choices as the file export.
    // Otherwise the two texts could differ for reasons that have nothing to do with streaming.
    tree.context.identifierType = options.identifierType;
    tree.context.annotationPolygonType = options.annotationPolygonType;
    ordered_json whole;
    ASSERT_TRUE(tree.serializeObjects(whole));
    std::ostringstream printed;
    // nlohmann's stream operator takes the field width as the number of spaces to indent by.
    printed << std::setw(4) << whole;
    EXPECT_EQ(ReadText(folder / "one.geojson"), printed.str());

    const ordered_json doc = ReadOrdered(folder / "one.geojson");
    EXPECT_EQ(FeatureKeys(doc),
              (std::vector<std::string>{"type", "features", "version", "layerName", "layer"}));
    EXPECT_EQ(doc["version"], 2);
    // "layerName" maps a name to the layer's index, and "layer" maps that index, written as text,
    // back to the name and hint. A reader can thus go either way: "POI" gives 1, and "1" gives
    // "POI" with hint 6.
    EXPECT_EQ(doc["layerName"], (ordered_json{{"Ground", 0}, {"POI", 1}}));
    EXPECT_EQ(doc["layer"]["1"], (ordered_json{{"name", "POI"}, {"hint", 6}}));
    const ordered_json& area = doc["features"][0];
    EXPECT_EQ(FeatureKeys(area), (std::vector<std::string>{"type", "geometry", "properties"}));
    // A polygon's geometry has "coordinates" before "type", while the point further down has them
    // the other way round. Both orders are part of the expected bytes, so they are checked
    // separately.
    EXPECT_EQ(FeatureKeys(area["geometry"]), (std::vector<std::string>{"coordinates", "type"}));
    EXPECT_EQ(area["geometry"]["type"], "Polygon");
    EXPECT_EQ(FeatureKeys(area["properties"]),
              (std::vector<std::string>{"type", "order", "layer", "mid", "name"}));
    EXPECT_EQ(area["properties"]["mid"], polygon->GetId());
    // Rings are closed and positions are [x, -z].
    const ordered_json& outer = area["geometry"]["coordinates"][0];
    ASSERT_EQ(outer.size(), 5u);
    EXPECT_EQ(outer[0], outer[4]);
    // The corner at x = 10, z = -10 is written as [10, 10], which shows the change of sign. The
    // height y is left out of the position.
    EXPECT_EQ(outer[2], (ordered_json{10.0, 10.0}));
    // Four corners and the closing repeat of the first, as for the outer ring.
    EXPECT_EQ(area["geometry"]["coordinates"][1].size(), 5u);
    EXPECT_EQ(doc["features"][1]["geometry"]["type"], "LineString");
    EXPECT_EQ(doc["features"][1]["properties"]["mid"], line->GetId());
    // An unnamed shape has no "name" key at all, rather than an empty text.
    EXPECT_FALSE(doc["features"][1]["properties"].contains("name"));
    const ordered_json& point = doc["features"][2];
    EXPECT_EQ(FeatureKeys(point["geometry"]), (std::vector<std::string>{"type", "coordinates"}));
    EXPECT_EQ(point["geometry"]["coordinates"], (ordered_json{3.0, 4.0}));
    EXPECT_EQ(FeatureKeys(point["properties"]),
              (std::vector<std::string>{"type", "stage", "layer", "order", "name_dp", "name_full",
                                        "dp_code", "ncode", "visibility", "mid", "geometry"}));
    EXPECT_EQ(point["properties"]["stage"], "stage");
    EXPECT_EQ(point["properties"]["name_full"], "Cafe"); // empty full text: the display text
    // With kIdentifierId a reference is the id of the object it points to, the same number the
    // polygon carries as its "mid" above, so a reader can join the two features.
    EXPECT_EQ(point["properties"]["geometry"], polygon->GetId());

    // All stages: one file per stage, prefix + stage name.
    options.allStages = true;
    options.prefix = "site-";
    options.lists = {{f.layer, pois, route}};
    // The result is the number of files written. The three layers share one stage, so one file
    // comes out, with the polygon, the line, the POI and the route's node in it.
    EXPECT_EQ(ExportStagesToFolder(options, folder), 1);
    ExpectValidGeoJSON(folder / "site-stage.geojson", 4);
}

// A layer of some megabytes of features goes out in many writes of the file, the same bytes as
// the whole tree printed at once; a name that is not UTF-8 is written with replacement characters
// and a warning, as the whole tree's DumpJsonText writes it; a writer that fails fails the export
// and leaves no file.
TEST_F(GeoJSONTest, LargeExportsAreTheWholeTreesBytes) {
    // Sizes that grow by 0.001 give each room different decimals, so the comparison also covers
    // how numbers are printed, not just the layout.
    for (int i = 0; i < 6000; ++i) {
        AddShape(f.layer, Shape::KindPolygons, {Square(0.5 * i, -0.25 * i, 1.0 + 0.001 * i)}, {-1},
                 "room " + std::to_string(i));
    }
    ExportGeoJSONOptions options;
    options.lists = {{f.layer}};
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "large.geojson", options.lists[0], options));
    ExporterGeoJSON tree(options.lists[0]);
    tree.context.identifierType = options.identifierType;
    tree.context.annotationPolygonType = options.annotationPolygonType;
    ordered_json whole;
    ASSERT_TRUE(tree.serializeObjects(whole));
    std::ostringstream printed;
    printed << std::setw(4) << whole;
    const std::string text = ReadText(folder / "large.geojson");
    // Guards the test itself: the text must exceed 3 << 20 = 3145728 bytes, or it would say little
    // about output that goes out in many pieces.
    EXPECT_GT(text.size(), std::size_t(3) << 20);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, megabytes each, as
    // EXPECT_EQ would.
    EXPECT_TRUE(text == printed.str());
    ExpectValidGeoJSON(folder / "large.geojson", 6000);

    // The byte 0xFF occurs nowhere in valid UTF-8. Item 4000 lies well inside the file, so good
    // text has been written before it and more follows.
    f.layer->items[4000]->SetName("room \xFF");
    // Lines logged so far are taken out first, so the warning looked for below comes from this
    // export.
    Testing::TakeLogLines();
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "latin.geojson", options.lists[0], options));
    EXPECT_FALSE(fs::exists(folder / "latin.geojson.partial"));
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "ExporterGeoJSON<1>::exportAs() -> texts that are not "
                                         "UTF-8 are written with replacement characters : " +
                                                 (folder / "latin.geojson").string()));
    // The whole tree cannot be printed with the stream operator here, because nlohmann throws on
    // text that is not UTF-8 by default. DumpJsonText with the same indent of 4 gives the expected
    // bytes, and "replaced" is filled when a text had to be changed.
    ordered_json latinWhole;
    ASSERT_TRUE(tree.serializeObjects(latinWhole));
    std::string replaced;
    const std::string latinText = ReadText(folder / "latin.geojson");
    EXPECT_TRUE(latinText == DumpJsonText(latinWhole, 4, &replaced));
    EXPECT_FALSE(replaced.empty());
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The single bad byte becomes
    // one such character and the rest of the name stays.
    EXPECT_NE(latinText.find("\"room \xEF\xBF\xBD\""), std::string::npos);
    ExpectValidGeoJSON(folder / "latin.geojson", 6000);

    Testing::RegisterTestSerializers();
    // This item's writer fails on the mark "fault". It sits in the same layer as the good rooms,
    // so one feature that cannot be written has to bring down the export as a whole.
    Testing::MarkItem* fault = f.AddItem<Testing::MarkItem>("fault");
    fault->mark = "fault";
    EXPECT_FALSE(ExportGeoJSONToFile(folder / "broken.geojson", options.lists[0], options));
    EXPECT_FALSE(fs::exists(folder / "broken.geojson"));
    // The text is built up under a ".partial" name. Neither that file nor the final one may stay
    // after a failure, or a later reader could take half an export for a complete one.
    EXPECT_FALSE(fs::exists(folder / "broken.geojson.partial"));
    const auto lines = Testing::TakeLogLines();
    EXPECT_TRUE(Testing::AnyLineContains(lines, "a mark that cannot be written"));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "ExporterGeoJSON<1>::exportAs() -> "));
}

/// Twice the signed area of a written ring: positive counter-clockwise (x east, y north).
double TwiceArea(const ordered_json& ring) {
    double sum = 0.0;
    // A shoelace sum over neighbouring positions. The ring repeats its first position at the end,
    // so stopping one short still covers the closing edge. For [0,0], [6,0], [6,8], [0,8], [0,0]
    // the terms are 0, 48, 48 and 0: 96, twice the area of 48, and positive because the ring runs
    // counter-clockwise.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        sum += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
               ring[i + 1][0].get<double>() * ring[i][1].get<double>();
    }
    return sum;
}

// Rooms and holes drawn either way round leave as GeoJSON asks (outer rings counter-clockwise,
// holes clockwise), pass geojsonhint without a remark and read back as the same corners.
TEST_F(GeoJSONTest, RingsLeaveCounterClockwiseWithClockwiseHolesHoweverDrawn) {
    // Seen from above with x east and z south (north is -z).
    const std::vector<double3> clockwise = {{0, 0, 0}, {0, 0, -8}, {6, 0, -8}, {6, 0, 0}};
    // East along z = 0, then north to z = -8, then west: counter-clockwise when north is up. The
    // list above it visits the same corners in the opposite direction.
    const std::vector<double3> counter = {{0, 0, 0}, {6, 0, 0}, {6, 0, -8}, {0, 0, -8}};
    // North first, then east, so this one runs clockwise, the direction a written hole must have.
    // The next list is the same hole turned round.
    const std::vector<double3> holeClockwise = {{2, 0, -2}, {2, 0, -4}, {4, 0, -4}, {4, 0, -2}};
    const std::vector<double3> holeCounter = {{2, 0, -2}, {4, 0, -2}, {4, 0, -4}, {2, 0, -4}};
    struct Case {
        const char* name;
        // One run of corners per ring, without a closing repeat; the import drops that repeat
        // again, so the counts can be compared directly.
        std::vector<std::vector<double3>> runs;
        // Left empty when each run is an outer ring; the comparison after the import then expects
        // a parent of -1.
        std::vector<int> parents;
    };
    // The cases need different rings turned: the third needs its room turned and its hole kept,
    // the fourth the reverse, and the last just the first of its two rooms. An exporter that
    // turned whole shapes would fail on some of them.
    const std::vector<Case> cases = {
            {"room drawn clockwise", {clockwise}, {}},
            {"room drawn counter-clockwise", {counter}, {}},
            {"clockwise room, clockwise hole", {clockwise, holeClockwise}, {-1, 0}},
            {"counter-clockwise room, counter-clockwise hole", {counter, holeCounter}, {-1, 0}},
            {"two rooms, one of each",
             {clockwise, {{10, 0, 0}, {16, 0, 0}, {16, 0, -8}, {10, 0, -8}}},
             {-1, -1}},
    };
    for (const Case& c : cases) AddShape(f.layer, Shape::KindPolygons, c.runs, c.parents, c.name);
    ExportGeoJSONOptions options;
    options.lists = {{f.layer}};
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "rooms.geojson", options.lists[0], options));
    ExpectValidGeoJSON(folder / "rooms.geojson", int(cases.size()));

    const ordered_json doc = ReadOrdered(folder / "rooms.geojson");
    ASSERT_EQ(doc["features"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ordered_json& geometry = doc["features"][i]["geometry"];
        // A Polygon holds a list of rings and a MultiPolygon a list of such lists. Wrapping the
        // Polygon in one more array lets the loops below treat both alike.
        const ordered_json polygons = geometry["type"] == "Polygon"
                                              ? ordered_json::array({geometry["coordinates"]})
                                              : geometry["coordinates"];
        for (const ordered_json& polygon : polygons) {
            for (std::size_t r = 0; r < polygon.size(); ++r) {
                EXPECT_EQ(polygon[r].front(), polygon[r].back()) << "ring " << r << " closed";
                // The first ring of a polygon is its outer ring and any further ones are holes, so
                // the expected sign changes after r = 0.
                if (r == 0) EXPECT_GT(TwiceArea(polygon[r]), 0.0) << "outer ring";
                else EXPECT_LT(TwiceArea(polygon[r]), 0.0) << "hole " << r;
            }
        }
    }

    // Read back: the same corners in each ring (the direction may differ from the drawing).
    Layer* target = AddLayer("back", kLayerGeneral, 0);
    // The file goes into a new layer, so the drawn shapes stay as they were for comparison.
    ASSERT_TRUE(ImportGeoJSONFile(folder / "rooms.geojson", {target}));
    ASSERT_EQ(target->items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Shape& read = GeometryItem::GetShapeData(*target->items[i]->asGeometryItem());
        ASSERT_EQ(read.segments.size(), cases[i].runs.size());
        for (std::size_t r = 0; r < cases[i].runs.size(); ++r) {
            // Corners are compared as pairs of x and z, without the height.
            std::vector<std::pair<double, double>> drawn, back;
            for (const double3& p : cases[i].runs[r]) drawn.emplace_back(p.x, p.z);
            const auto& segment = read.segments[r];
            // The vertices of all rings lie in one array. A segment names its part by offset and
            // count, so the corner k of this ring is at offset + k.
            for (int k = 0; k < segment.count; ++k) {
                const double3& p = read.vertices[std::size_t(segment.offset + k)];
                back.emplace_back(p.x, p.z);
            }
            // Sorting both lists takes out direction and starting corner, which the exchange may
            // change, and leaves just the question whether the corners are the same.
            std::sort(drawn.begin(), drawn.end());
            std::sort(back.begin(), back.end());
            // Equal sizes also show that the closing repeat in the file was not stored as a
            // further vertex.
            ASSERT_EQ(back.size(), drawn.size());
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                EXPECT_NEAR(back[k].first, drawn[k].first, 1e-9);
                EXPECT_NEAR(back[k].second, drawn[k].second, 1e-9);
            }
            EXPECT_EQ(segment.parent, cases[i].parents.empty() ? -1 : cases[i].parents[r]);
        }
    }
}

// A table of shapes with the geometry type each must give, including three that cannot be written.
// The result of the writer is then saved and given to the outside tools.
TEST_F(GeoJSONTest, ShapesBecomeGeometriesByKind) {
    struct Case {
        std::uint32_t kind;
        std::vector<std::vector<double3>> runs;
        std::vector<int> parents;
        const char* type; // null: left out
    };
    // The number of parts chooses between the plain type and its "Multi" form. Points are counted
    // by vertex, lines by run and polygons by outer ring: three rings with parents -1, -1 and 1
    // are two polygons, the second with a hole.
    const std::vector<Case> cases = {
            {Shape::KindPoints, {{{1, 0, 2}}}, {}, "Point"},
            {Shape::KindPoints, {{{1, 0, 2}, {3, 0, 4}}}, {}, "MultiPoint"},
            {Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}}, {}, "LineString"},
            {Shape::KindLines,
             {{{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}},
             {},
             "MultiLineString"},
            {Shape::KindPolygons, {Square(0, 0, 1)}, {}, "Polygon"},
            {Shape::KindPolygons,
             {Square(0, 0, 1), Square(5, 0, 1), Square(5.2, -0.2, 0.2)},
             {-1, -1, 1},
             "MultiPolygon"},
            {0, {{{0, 0, 0}}}, {}, nullptr},                // no kind
            {Shape::KindPolygons, {{}}, {}, nullptr},       // empty ring
            {Shape::KindLines, {{{0, 0, 0}}}, {}, nullptr}, // a line of one vertex
    };
    for (const Case& c : cases) AddShape(f.layer, c.kind, c.runs, c.parents);
    GeoJSONExportContext context;
    const ordered_json doc = Write(f.layer, context);
    // Six of the nine cases have a type; the other three must leave no feature behind, not even an
    // empty one.
    std::size_t written = 0;
    for (const Case& c : cases) written += c.type != nullptr ? 1 : 0;
    ASSERT_EQ(doc["features"].size(), written);
    // Counts written features apart from the cases, since a case that is left out takes up no
    // place in the output.
    std::size_t i = 0;
    for (const Case& c : cases) {
        if (c.type == nullptr) continue;
        EXPECT_EQ(doc["features"][i]["geometry"]["type"], c.type) << i;
        ++i;
    }
    // The MultiPolygon is the sixth case and nothing before it is left out, so its feature index
    // is 5 as well.
    const ordered_json& multi = doc["features"][5]["geometry"]["coordinates"];
    ASSERT_EQ(multi.size(), 2u);
    EXPECT_EQ(multi[1].size(), 2u); // the second polygon carries its hole
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "left out"));
    // The tree is written out directly, because Write gives a document in memory and no file for
    // the tools to read.
    std::ofstream(folder / "kinds.geojson") << doc.dump(4);
    ExpectValidGeoJSON(folder / "kinds.geojson", int(written));
}

// Writes the same objects under serial numbers, UUIDs and ids, and checks that references use the
// same scheme as the objects they point to, and what stands in for a target that is not exported.
TEST_F(GeoJSONTest, IdentifiersFollowTheChosenType) {
    GeometryItem* later = nullptr;
    POIItem* poi = AddPOI(f.layer, "A", {0, 0, 0});
    // The shape comes after the POI that refers to it. With serial numbers the writer has to give
    // it a number before it reaches it, and then use that same number for the shape itself.
    later = AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}});
    poi->geometry = later;
    auto* n1 = Add<GraphNodeItem>(f.layer);
    auto* n2 = Add<GraphNodeItem>(f.layer);
    // The value 2.5 is exact in a float as well as in a double, so it can be compared below
    // without a tolerance.
    n1->joints.emplace(n2, 2.5f);
    auto* edge = Add<GraphEdgeItem>(f.layer);
    edge->from = n1;
    edge->to = n2;
    auto* removed = Add<GraphNodeItem>(f.layer);
    auto* dangling = Add<GraphEdgeItem>(f.layer);
    dangling->from = n1;
    dangling->to = removed;
    // Hidden after the edge was tied to it, the node leaves "dangling" with an end that is not
    // exported. Of the seven items in the layer, five remain.
    removed->state |= Statable::kHidden;

    GeoJSONExportContext serial;
    serial.identifierType = kIdentifierSerialNumber;
    ordered_json doc = Write(f.layer, serial);
    ASSERT_EQ(doc["features"].size(), 5u); // the hidden node and its edge are left out
    EXPECT_EQ(doc["features"][0]["properties"]["mid"], 1);
    EXPECT_EQ(doc["features"][0]["properties"]["geometry"], 2); // numbered on first need
    EXPECT_EQ(doc["features"][1]["properties"]["mid"], 2);
    // The numbers of the two nodes are read from the document instead of being fixed here; what
    // matters is that joints and the edge use the same ones.
    const int mid1 = doc["features"][2]["properties"]["mid"];
    const int mid2 = doc["features"][3]["properties"]["mid"];
    // The inner pair starts with a number, so nlohmann builds the array [[mid2, 2.5]] and not an
    // object. Joints are thus a list of pairs of neighbour and value.
    EXPECT_EQ(doc["features"][2]["properties"]["joints"], (ordered_json{{mid2, 2.5}}));
    EXPECT_EQ(doc["features"][4]["properties"]["from"], mid1);
    EXPECT_EQ(doc["features"][4]["properties"]["to"], mid2);

    GeoJSONExportContext uuid;
    uuid.identifierType = kIdentifierUUID;
    // With the shape hidden too, four features remain, so the edge moves from index 4 to index 3.
    later->state |= Statable::kHidden; // a reference to a hidden object names nothing
    doc = Write(f.layer, uuid);
    EXPECT_EQ(doc["features"][0]["properties"]["uuid"], EncodeBase64(poi->GetUUID()));
    // Under UUIDs a missing target is an empty text, while under ids, checked below, it is -1. A
    // reader has to test for the value that fits the scheme.
    EXPECT_EQ(doc["features"][0]["properties"]["geometry"], "");
    EXPECT_EQ(doc["features"][3]["properties"]["to"], EncodeBase64(n2->GetUUID()));
    GeoJSONExportContext ids;
    doc = Write(f.layer, ids);
    EXPECT_EQ(doc["features"][0]["properties"]["geometry"], -1);
}

// Uses a small catalogue with one category to check where the codes come from: a POI takes them
// from its own category, and a shape takes them from a POI linked to it.
TEST_F(GeoJSONTest, CodesComeFromTheCatalogueThroughTheFirstLinkedPOI) {
    static const char kCatalog[] = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                                   "10202,Food,Cafe,Bakery,10200,3,2,0\n";
    // The catalogue is one object shared by the whole process. It is emptied before the test's own
    // row is loaded, so no other category can answer the lookup.
    CategoryCatalog::Get().clear();
    // One is taken off the size to leave out the terminating zero, which would otherwise count as
    // part of the table.
    CategoryCatalog::Get().loadResource(kCatalog, sizeof(kCatalog) - 1, ',', true);
    GeometryItem* linked = AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}});
    AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}}); // linked to nothing
    POIItem* known = AddPOI(f.layer, "Bakery", {0, 0, 0});
    // This number is the NCODE of the one row loaded, whose DP_CODE column says 10200. The other
    // POI's 55 is in no row.
    known->category = 10202;
    POIItem* unknown = AddPOI(f.layer, "Shop", {0, 0, 0});
    unknown->category = 55;
    // The link ties the first shape to the known POI, and nothing else. The second shape is the
    // control case without a link.
    f.project->links.link(linked, known);
    GeoJSONExportContext context;
    const ordered_json doc = Write(f.layer, context);
    // The document is complete at this point and the expectations need just that, so the shared
    // catalogue can be emptied before they run.
    CategoryCatalog::Get().clear();
    EXPECT_EQ(doc["features"][0]["properties"]["dp_code"], 10200);
    EXPECT_EQ(doc["features"][0]["properties"]["ncode"], 10202);
    // Without a linked POI the code is left out of the shape.
    EXPECT_FALSE(doc["features"][1]["properties"].contains("dp_code"));
    EXPECT_EQ(doc["features"][2]["properties"]["dp_code"], 10200);
    // A POI keeps both code keys when its category is unknown, but with 0 in them; the number 55
    // itself is not written.
    EXPECT_EQ(doc["features"][3]["properties"]["dp_code"], 0);
    EXPECT_EQ(doc["features"][3]["properties"]["ncode"], 0);
}

// Goes both ways: the tags written for a category, and the category found again from a file,
// whether it carries the number, the tags or both.
TEST_F(GeoJSONTest, CategoriesTravelAsOpenStreetMapTags) {
    // The catalogue is filled first, because the codes and tags on export and the search by tags
    // on import draw on it.
    ReloadCategoryCatalog(0);
    struct Case {
        std::int32_t category;
        nlohmann::json tags; // what the export writes beside the number
    };
    // A null stands for a category that has no tags to write; the export must then leave out the
    // key "osm_tags" instead of writing an empty object.
    const Case cases[] = {
            {40100, {{"amenity", "toilets"}}},
            {40101, {{"amenity", "toilets"}, {"male", "yes"}}}, // one of the editor's own
            {30200, {{"public_transport", "platform"}, {"bus", "yes"}}},
            {40900, nullptr}, // the key's own preset: "entrance=*" is no tag
            {40500, nullptr}, // an own category without tags
    };
    // One POI per case in the same order, so feature i belongs to case i. The number itself serves
    // as the display text, which also gives each point a name the import needs.
    for (const Case& c : cases)
        AddPOI(f.layer, std::to_string(c.category), {1, 0, -1})->category = c.category;
    ExportGeoJSONOptions options;
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "tags.geojson", {f.layer}, options));
    ExpectValidGeoJSON(folder / "tags.geojson", 5);
    // Parsed into the sorted kind of JSON object, so the order in which the tags were written
    // plays no part in the comparison.
    const nlohmann::json doc = nlohmann::json::parse(ReadText(folder / "tags.geojson"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& properties = doc["features"][i]["properties"];
        EXPECT_EQ(properties["ncode"], cases[i].category);
        EXPECT_EQ(properties["dp_code"],
                  CategoryCatalog::Get().FindByKey(cases[i].category)->dpCode);
        if (cases[i].tags.is_null()) {
            EXPECT_FALSE(properties.contains("osm_tags")) << cases[i].category;
        } else {
            EXPECT_EQ(properties["osm_tags"], cases[i].tags) << cases[i].category;
        }
    }
    // Back in: every number as it was.
    Layer* target = AddLayer("back", kLayerGeneral, 0);
    // These features carry both number and tags. The last two have no tags, so their categories
    // can return only through the number.
    ASSERT_TRUE(ImportGeoJSONFile(folder / "tags.geojson", {target}));
    ASSERT_EQ(target->items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(target->items[i]->asPOIItem()->category, cases[i].category);

    // A file of OpenStreetMap tools carries the tags alone: the category follows from them; a
    // number of no category is kept as it is when no tags name one.
    std::ofstream(folder / "osm.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": "WC", "osm_tags": {"amenity": "toilets", "female": "yes", "level": "1"}}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": "Lift", "ncode": 999999, "osm_tags": {"highway": "elevator"}}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": "Old", "ncode": 777}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": "Cafe", "ncode": 10200, "osm_tags": {"amenity": "toilets"}}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": "Odd", "osm_tags": {"amenity": 5, "shop": "bakery"}}}
    ]})";
    Layer* osm = AddLayer("osm", kLayerGeneral, 0);
    // Five features without the editor's other keys, each with a different mix of number and tags;
    // the expectations below follow their order in the file.
    ASSERT_TRUE(ImportGeoJSONFile(folder / "osm.geojson", {osm}));
    ASSERT_EQ(osm->items.size(), 5u);
    // "amenity=toilets" alone is 40100 in the table above, but together with "female=yes" it gives
    // the narrower 40102. The tag "level" belongs to neither and does not get in the way.
    EXPECT_EQ(osm->items[0]->asPOIItem()->category, 40102);
    // 999999 is not in the catalogue, so the tag for an elevator decides and the number is
    // dropped.
    EXPECT_EQ(osm->items[1]->asPOIItem()->category, 40600);
    EXPECT_EQ(osm->items[2]->asPOIItem()->category, 777);
    EXPECT_EQ(osm->items[3]->asPOIItem()->category, 10200); // a known number wins over tags
    EXPECT_EQ(osm->items[4]->asPOIItem()->category,
              10202); // tags that are no texts are passed over
    // Leaves the shared catalogue empty for whatever runs next in the same process.
    CategoryCatalog::Get().clear();
}

// An annotation is written as one of its faces or as the whole box, depending on the chosen
// polygon type.
TEST_F(GeoJSONTest, AnnotationFacesFollowThePolygonType) {
    auto* annotation = Add<AnnotationItem>(f.layer);
    annotation->classId = "door";
    // The number beside each type is how many polygons must come out: one for a single face, six
    // for the closed box.
    const std::pair<std::int32_t, std::size_t> cases[] = {{kAnnotationBackFace, 1},
                                                          {kAnnotationMiddleFace, 1},
                                                          {kAnnotationFrontFace, 1},
                                                          {kAnnotationBox, 6}};
    for (auto [type, faces] : cases) {
        GeoJSONExportContext context;
        context.annotationPolygonType = type;
        const ordered_json doc = Write(f.layer, context);
        ASSERT_EQ(doc["features"].size(), 1u);
        const ordered_json& feature = doc["features"][0];
        EXPECT_EQ(feature["properties"]["classId"], "door");
        EXPECT_EQ(feature["properties"]["type"], 4);
        // The coordinates are a list of polygons even for a single face, which is why the ring is
        // reached through two more indices below.
        ASSERT_EQ(feature["geometry"]["coordinates"].size(), faces) << type;
        const ordered_json& ring = feature["geometry"]["coordinates"][0][0];
        ASSERT_EQ(ring.size(), 5u);
        // Unlike the flat shapes, faces keep their height: each position has three numbers. A ring
        // has four corners and the closing repeat, five positions.
        EXPECT_EQ(ring[0].size(), 3u);
        EXPECT_EQ(ring[0], ring[4]);
    }
}

// Two kinds of emptiness differ: a stage without layers, and a layer without items.
TEST_F(GeoJSONTest, StageWithoutLayersAndEmptyLayers) {
    Stage* empty = Project::CreateItem<Stage>(f.project, "empty");
    GeoJSONExportContext context;
    // Printed without an indent, so one text fixes keys, order and values together. Without layers
    // "layer" is null and "layerName" is missing, which a reader of these files has to allow for.
    EXPECT_EQ(Write(empty, context).dump(),
              R"({"type":"FeatureCollection","features":[],"version":2,"layer":null})");
    const ordered_json doc = Write(f.layer, context);
    // A layer with nothing in it is still listed in both maps, so its name and index are not lost.
    EXPECT_EQ(doc["layerName"]["layer"], 0);
    EXPECT_EQ(doc["layer"]["0"]["name"], "layer");
}

// Stage names come from the user and become file names, so they must not lead out of the target
// folder or overwrite one another.
TEST_F(GeoJSONTest, FileNamesStayInTheFolderAndDoNotCollide) {
    // Two dots, both kinds of slash and the tab each turn into underscores, character by
    // character: "../" gives three, "/..\" gives four and the tab one. The length therefore stays
    // the same.
    EXPECT_EQ(SafeFileName("../up/..\\x\ty"), "___up____x_y");
    // An empty name still has to give a usable file name.
    EXPECT_EQ(SafeFileName(""), "_");
    Stage* twin = Project::CreateItem<Stage>(f.project, "../stage");
    // The twin stage gets a layer with no items, which is enough for a file of its own.
    Layer* twinLayer = Project::CreateItem<Layer>(f.project, "l");
    twinLayer->stage = twin;
    twin->layers.push_back(twinLayer);
    // Both stages now have the same name, and a name that would climb one folder up if it were
    // used as it stands.
    f.stage->SetName("../stage");
    AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}});
    ExportGeoJSONOptions options;
    // Three lists, the last without layers; that one adds no file, so the expected count is 2.
    options.lists = {{f.layer}, {twinLayer}, {}};
    // The export does not create the target folder. It returns 0 when the folder is missing.
    EXPECT_EQ(ExportStagesToFolder(options, folder / "out"), 0); // no such folder: nothing
    fs::create_directories(folder / "out");
    EXPECT_EQ(ExportStagesToFolder(options, folder / "out"), 2);
    EXPECT_TRUE(fs::exists(folder / "out" / "___stage.geojson"));
    // The second stage of the same name gets a number behind it instead of replacing the first
    // file.
    EXPECT_TRUE(fs::exists(folder / "out" / "___stage (2).geojson"));
    // The parent folder holds nothing but "out". Had "../stage" been followed, a file would have
    // landed here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A folder as target is refused; a failed export keeps the previous file.
    fs::create_directories(folder / "dir.geojson");
    // The name gets its extension first, so "dir" becomes "dir.geojson", which is an existing
    // folder. The export refuses it rather than trying to replace it.
    EXPECT_FALSE(ExportGeoJSONToFile(folder / "dir", {f.layer}, options));
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "is_directory() == true"));
}

// Stage names past what a file name can hold (86 Hangul syllables are 258 bytes) are cut at a
// character boundary and still give every stage a file of its own: two names that differ only
// past the cut, and two equal ones.
TEST_F(GeoJSONTest, LongStageNamesAreCutAndStayDistinct) {
    // Ninety characters of three bytes make 270 bytes, more than the 255 that common file systems
    // allow in one name, even before prefix and extension are added.
    std::string hangul;
    for (int i = 0; i < 90; ++i) hangul += "\xEA\xB0\x80"; // U+AC00
    // The first two differ in their last letter, which lies past the cut, and the first and third
    // are equal. The short one shows that a name that fits is left as it is.
    const std::vector<std::string> names = {hangul + "A", hangul + "B", hangul + "A", "short"};
    ExportGeoJSONOptions options;
    options.prefix = "site-";
    for (const std::string& name : names) {
        Stage* stage = Project::CreateItem<Stage>(f.project, name);
        Layer* layer = Project::CreateItem<Layer>(f.project, "l");
        layer->stage = stage;
        stage->layers.push_back(layer);
        AddShape(layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}});
        // Each stage gets its own list with one layer and one line, so each must give one file
        // with one feature.
        options.lists.push_back({layer});
    }
    EXPECT_EQ(ExportStagesToFolder(options, folder), int(names.size()));
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        // The name used while writing is the longer one and has to fit as well: 255 less the 8
        // bytes of ".partial" leaves 247 for the final name.
        EXPECT_LE(file.size() + std::strlen(".partial"), 255u) << file;
        EXPECT_EQ(file.rfind("site-", 0), 0u) << file;
        // Whole characters only: the cut leaves no partial sequence before the mark.
        const std::size_t mark = file.find('~');
        // A cut name has a '~' where the cut was made. Before it stand the 5 bytes of "site-" and
        // then whole characters of 3 bytes, so mark - 5 must divide by 3. The uncut name has no
        // such mark and is passed over.
        if (mark != std::string::npos) {
            EXPECT_EQ((mark - 5) % 3, 0u) << file;
        }
        ExpectValidGeoJSON(entry.path(), 1);
        files.insert(file);
    }
    // Four stages and four different files: none was written over by another.
    EXPECT_EQ(files.size(), names.size());
    EXPECT_TRUE(files.count("site-short.geojson"));
}

// Goes from longitude and latitude to Web Mercator and back. The import finds the system in the
// file's "crs" and converts into the project's own, without being told about it.
TEST_F(GeoJSONTest, ExportConvertsToTheChosenSystemAndImportConvertsBack) {
    // In a geographic project x holds the longitude and z the negative latitude, so latitude 37.5
    // is drawn at z = -37.5.
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:4326");
    ASSERT_NE(f.project->crs.crs, nullptr);
    AddShape(f.layer, Shape::KindPolygons,
             {{{127.0, 0, -37.5}, {127.01, 0, -37.5}, {127.01, 0, -37.51}}});
    AddPOI(f.layer, "Gate", {127.005, 0, -37.505});
    ExportGeoJSONOptions options;
    options.targetCRS = Coord::CRSRegistry::find("EPSG:3857");
    options.lists = {{f.layer}};
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "m.geojson", options.lists[0], options));
    const json doc = ReadFile(folder / "m.geojson");
    EXPECT_EQ(doc["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::3857");
    // Web Mercator's x is close to 111319.49 metres per degree: 127.005 degrees give about
    // 14138132, which lies within the tolerance of 100. Degrees written unconverted would miss it
    // by far.
    EXPECT_NEAR(doc["features"][1]["geometry"]["coordinates"][0].get<double>(), 14138171.0, 100);

    // The target system is still set, but "as is" goes before it: coordinates stay unconverted and
    // the file names no system.
    options.asIs = true;
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "raw.geojson", options.lists[0], options));
    EXPECT_FALSE(ReadFile(folder / "raw.geojson").contains("crs"));

    Layer* target = AddLayer("in", kLayerGeneral, 0);
    GeoJSONImportOptions report;
    ASSERT_TRUE(ImportGeoJSONFile(folder / "m.geojson", {target}, &report));
    ASSERT_EQ(target->items.size(), 2u);
    const Shape& shape = GeometryItem::GetShapeData(*target->items[0]->asGeometryItem());
    ASSERT_EQ(shape.vertices.size(), 3u);
    // A tolerance of 1e-9 degrees is about a tenth of a millimetre on the ground.
    EXPECT_NEAR(shape.vertices[1].x, 127.01, 1e-9);
    EXPECT_NEAR(shape.vertices[1].z, -37.5, 1e-9);
    // A POI has no vertices of its own to compare; its place is the position of its label.
    const double3 gate = target->items[1]->asPOIItem()->GetLabel()->position();
    EXPECT_NEAR(gate.x, 127.005, 1e-9);
    EXPECT_NEAR(gate.z, -37.505, 1e-9);
}

// Exports without conversion, so shapes can be compared exactly, vertex by vertex and segment by
// segment, instead of within a tolerance.
TEST_F(GeoJSONTest, RoundTripGivesTheSameShapesPOIsAndNames) {
    AddShape(f.layer, Shape::KindPolygons, {Square(0, 0, 10), Square(2, -2, 2), Square(6, -6, 2)},
             {-1, 0, 0}, "hall");
    // Two outer rings with a hole in the second. The parent 1 is an index into the list of runs,
    // so a reader that numbered polygons instead of rings would be caught by a shape like this.
    AddShape(f.layer, Shape::KindPolygons, {Square(20, 0, 5), Square(30, 0, 5), Square(31, -1, 1)},
             {-1, -1, 1});
    AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1.25, 0, -3.5}}, {{7, 0, 7}, {8, 0, 8}}});
    AddShape(f.layer, Shape::KindPoints, {{{1, 0, 1}, {2, 0, 2}}});
    // The line break in the name must be escaped in the file and come back as a line break.
    AddPOI(f.layer, "Cafe\nOne", {3, 0, -4});
    ExportGeoJSONOptions options;
    // UUIDs are written although the originals are still in the project. The copies must then get
    // new identities, as checked further down, or two objects would share one.
    options.identifierType = kIdentifierUUID;
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "rt.geojson", {f.layer}, options));
    ExpectValidGeoJSON(folder / "rt.geojson", 5);

    Layer* target = AddLayer("copy", kLayerGeneral, 0);
    GeoJSONImportOptions report;
    ASSERT_TRUE(ImportGeoJSONFile(folder / "rt.geojson", {target}, &report));
    EXPECT_EQ(report.geometries, 4);
    EXPECT_EQ(report.pois, 1);
    ASSERT_EQ(target->items.size(), f.layer->items.size());
    // The four shapes come first; the fifth item is the POI and is checked by itself below.
    for (std::size_t i = 0; i < 4; ++i) {
        const Shape& a = GeometryItem::GetShapeData(*f.layer->items[i]->asGeometryItem());
        const Shape& b = GeometryItem::GetShapeData(*target->items[i]->asGeometryItem());
        ASSERT_EQ(a.vertices.size(), b.vertices.size()) << i;
        ASSERT_EQ(a.segments.size(), b.segments.size()) << i;
        // The kind is one part of the flags, so the mask takes out the other bits before
        // comparing.
        const bool polygons = (a.flags & Shape::KindMask) == Shape::KindPolygons;
        for (std::size_t s = 0; s < a.segments.size(); ++s) {
            const auto& sa = a.segments[s];
            EXPECT_EQ(sa.offset, b.segments[s].offset);
            EXPECT_EQ(sa.count, b.segments[s].count);
            EXPECT_EQ(sa.parent, b.segments[s].parent);
            // A ring may come back the other way round (GeoJSON's directions), from the same
            // first corner; lines and points keep their order.
            std::vector<double3> ring(a.vertices.begin() + sa.offset,
                                      a.vertices.begin() + sa.offset + sa.count);
            // The offsets of the drawn shape are used on the one read back too. The vertex counts
            // were asserted equal, so the range stays inside the second array.
            const std::vector<double3> back(b.vertices.begin() + sa.offset,
                                            b.vertices.begin() + sa.offset + sa.count);
            // Turning a ring round while keeping its first corner means reversing everything after
            // it: A B C D becomes A D C B. For lines and points no such change is allowed.
            if (polygons && ring != back) std::reverse(ring.begin() + 1, ring.end());
            EXPECT_EQ(ring, back) << i << " segment " << s;
        }
        EXPECT_EQ(a.flags & Shape::KindMask, b.flags & Shape::KindMask);
        EXPECT_NE(f.layer->items[i]->GetUUID(), target->items[i]->GetUUID()); // new identities
    }
    EXPECT_EQ(target->items[0]->GetName(), "hall"); // the shape's name comes back
    const POIItem* copy = target->items[4]->asPOIItem();
    EXPECT_EQ(copy->textDisplay.Current(), "Cafe\nOne");
    EXPECT_EQ(copy->textFull.Current(), "Cafe\nOne");
    EXPECT_EQ(copy->GetLabel()->position(), (double3{3, 0, -4}));
    EXPECT_EQ(target->items[0]->GetParent(), target);
}

// The same file is read into three layers at once, and each takes the features that suit its type.
TEST_F(GeoJSONTest, ImportReadsOnlyWhatTheLayerAccepts) {
    const char* text = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "a", "name_dp": "b"},
         "geometry": {"type": "Point", "coordinates": [1, 2]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "Point", "coordinates": [1, 2]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1, 5]]}}]})";
    // Three features: a point with two names, a point without one, and a line. The line's second
    // position has a third number, its height.
    std::ofstream(folder / "k.geojson") << text;
    Layer* shapes = AddLayer("shapes", kLayerShape, 0);
    Layer* symbols = AddLayer("symbols", kLayerSymbol, 0);
    // The shape layer takes the line, the symbol layer takes the named point, and the general
    // layer takes both. The unnamed point goes to none of them.
    ASSERT_TRUE(ImportGeoJSONFile(folder / "k.geojson", {shapes, symbols, f.layer}));
    ASSERT_EQ(shapes->items.size(), 1u);
    EXPECT_NE(shapes->items[0]->asGeometryItem(), nullptr);
    ASSERT_EQ(symbols->items.size(), 1u);
    const POIItem* poi = symbols->items[0]->asPOIItem();
    EXPECT_EQ(poi->textDisplay.Current(), "b"); // "name_dp" wins
    // Picks a language slot other than the primary one, wrapping to 0 after the last. The imported
    // text belongs to the current language, so the other slot must stay empty.
    const int other = (LocaleConfig::Current().primary + 1) % LocaleString::kCount;
    EXPECT_TRUE(poi->textFull.Get(other).empty());
    // The position [1, 2] becomes x = 1, z = -2, with height 0 because the file gives none.
    EXPECT_EQ(poi->GetLabel()->position(), (double3{1, 0, -2}));
    EXPECT_EQ(f.layer->items.size(), 2u);
    const Shape& line = GeometryItem::GetShapeData(*shapes->items[0]->asGeometryItem());
    EXPECT_EQ(line.vertices[1], (double3{1, 5, -1})); // [a, b, c] becomes (a, c, -b)
}

TEST_F(GeoJSONTest, RingsAndHolesKeepTheirParents) {
    const char* text = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [
            [[0,0],[10,0],[10,10],[0,10],[0,0]], [[1,1],[2,1],[2,2],[1,1]], [],
            [[5,5],[6,5],[6,6]]]}},
        {"type": "Feature", "geometry": {"type": "MultiPolygon", "coordinates": [
            [[[0,0],[1,0],[1,1],[0,0]]], [[[5,0],[9,0],[9,4],[5,0]], [[6,1],[7,1],[7,2],[6,1]]]]}}
    ]})";
    // The polygon mixes a closed outer ring, a closed hole, an empty ring and a hole left open;
    // the second feature has two polygons, of which the second has a hole.
    std::ofstream(folder / "r.geojson") << text;
    ASSERT_TRUE(ImportGeoJSONFile(folder / "r.geojson", {f.layer}));
    ASSERT_EQ(f.layer->items.size(), 2u);
    const Shape& polygon = GeometryItem::GetShapeData(*f.layer->items[0]->asGeometryItem());
    // Segments are numbered as stored. The empty ring takes no number, so the open ring after it
    // is segment 2 although it stands fourth in the file.
    ASSERT_EQ(polygon.segments.size(), 3u);  // the empty ring adds nothing
    EXPECT_EQ(polygon.segments[0].count, 4); // the closing repeat is not stored
    EXPECT_EQ(polygon.segments[1].parent, 0);
    EXPECT_EQ(polygon.segments[2].parent, 0);
    EXPECT_EQ(polygon.segments[2].count, 3); // an open ring keeps every vertex
    // Four corners of the outer ring and three of each hole, 4 + 3 + 3, with the closing repeats
    // left out.
    EXPECT_EQ(polygon.vertices.size(), 10u);
    const Shape& multi = GeometryItem::GetShapeData(*f.layer->items[1]->asGeometryItem());
    ASSERT_EQ(multi.segments.size(), 3u);
    EXPECT_EQ(multi.segments[1].parent, -1);
    // The parent counts segments of the whole shape: the second polygon's outer ring is segment 1,
    // so its hole points there and not to 0.
    EXPECT_EQ(multi.segments[2].parent, 1);
    // Two triangles of three vertices each come before the hole, so it starts at 6.
    EXPECT_EQ(multi.segments[2].offset, 6);
}

// Bad features must not spoil the good ones beside them. A document that is unusable as a whole
// must leave the project as it was.
TEST_F(GeoJSONTest, BadInputIsSkippedWithAReport) {
    // A valid identity is made here, so the second feature is at fault just for repeating it,
    // while the third carries one that is no identity at all.
    const std::string uuid = EncodeBase64(UUIDGenerator::Instance().Generate());
    const std::string text = R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"uuid": ")" +
                             uuid + R"("},
         "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "properties": {"uuid": ")" +
                             uuid + R"("},
         "geometry": {"type": "LineString", "coordinates": [[5,5],[6,6]]}},
        {"type": "Feature", "properties": {"uuid": "not base64"},
         "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [["a",0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": 7}},
        {"type": 5, "geometry": {"type": "LineString"}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1]},
         "properties": {"name": "p"}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
         "properties": {"name": 3}},
        7, null, "x"]})";
    std::ofstream(folder / "bad.geojson") << text;
    // The report gathers what was read and what was not, so the counts can be checked apart from
    // the result.
    GeoJSONImportOptions report;
    // True although most entries are bad: something was read, and the report tells of the rest.
    EXPECT_TRUE(ImportGeoJSONFile(folder / "bad.geojson", {f.layer}, &report));
    EXPECT_EQ(report.geometries, 2);
    EXPECT_EQ(f.layer->items.size(), 2u);
    // The list has fourteen entries, the three at the end not even objects. Two are read, which
    // leaves twelve.
    EXPECT_EQ(report.skipped, 12);
    const auto lines = Testing::TakeLogLines();
    EXPECT_TRUE(Testing::AnyLineContains(lines, "repeated identity"));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "not two or three numbers"));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "12 features skipped"));

    // Not JSON, not an object, a folder, a missing file: nothing changes.
    const auto before = f.project->OwnedObjects().size();
    std::ofstream(folder / "text.geojson") << "{\"type\": \"FeatureCollection\", \"features\": [";
    std::ofstream(folder / "array.geojson") << "[1, 2]";
    std::ofstream(folder / "nofeatures.geojson") << R"({"type": "FeatureCollection"})";
    // The empty name joined to the folder gives the folder itself, which stands for a path that
    // exists but is not a file.
    for (const char* name :
         {"text.geojson", "array.geojson", "nofeatures.geojson", "", "missing.geojson"}) {
        EXPECT_FALSE(ImportGeoJSONFile(folder / name, {f.layer})) << name;
    }
    EXPECT_EQ(f.project->OwnedObjects().size(), before);
    EXPECT_EQ(f.layer->items.size(), 2u);
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "not a JSON text"));
}

// An import of several features has to be a single step for the user.
TEST_F(GeoJSONTest, OneUndoRemovesTheWholeImport) {
    AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {1, 0, 0}}});
    std::ofstream(folder / "u.geojson") << R"({"features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [0,0]},
         "properties": {"name": "x"}}]})";
    ASSERT_TRUE(ImportGeoJSONFile(folder / "u.geojson", {f.layer}));
    // Commands are queued and take effect on Flush, so the layer and the history are looked at
    // after it.
    CommandManager::Get().Flush();
    ASSERT_EQ(f.layer->items.size(), 3u);
    // Two features were added under one entry of the history.
    ASSERT_EQ(CommandManager::Get().History().Size(), 1);
    // The pointer is taken before the undo and used after it. That works because undo takes the
    // item out of the layer and hides it, but does not destroy it.
    Item* imported = f.layer->items[1];
    RequestUndo();
    CommandManager::Get().Flush();
    // The line that was there before the import stays.
    EXPECT_EQ(f.layer->items.size(), 1u);
    EXPECT_TRUE(imported->isHidden());
}

// An import that fails (not JSON, nothing usable, no file) changes nothing, so it makes no
// history entry and what could be redone still can.
TEST_F(GeoJSONTest, AFailedImportLeavesTheHistoryAlone) {
    // Sets up a history with one entry that has been undone, so there is something to redo that a
    // careless import could throw away.
    std::ofstream(folder / "u.geojson") << R"({"features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0,0],[1,1]]}}]})";
    ASSERT_TRUE(ImportGeoJSONFile(folder / "u.geojson", {f.layer}));
    CommandManager::Get().Flush();
    RequestUndo();
    CommandManager::Get().Flush();
    // Asserted, because the checks below mean nothing if there is no redo to lose.
    ASSERT_TRUE(CommandManager::Get().CanRedo());

    std::ofstream(folder / "text.geojson") << "not JSON";
    // Well-formed JSON in which no entry can be used, so the failure comes later than for a text
    // that does not parse.
    std::ofstream(folder / "unusable.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[]]}}, 7, null]})";
    for (const char* name : {"text.geojson", "unusable.geojson", "missing.geojson"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImportGeoJSONFile(folder / name, {f.layer}));
        // Flushing after each failed import would carry out any command it had queued by mistake.
        CommandManager::Get().Flush();
        // The undone entry still counts, so the size is 1 before and after.
        EXPECT_EQ(CommandManager::Get().History().Size(), 1);
        EXPECT_TRUE(CommandManager::Get().CanRedo());
    }
    RequestRedo();
    CommandManager::Get().Flush();
    // The redo has to bring the item back, which proves more than CanRedo, which says just that a
    // step is there.
    EXPECT_EQ(f.layer->items.size(), 1u);
}

TEST_F(GeoJSONTest, ImportReadsFilesWrittenByGDAL) {
    // The project uses longitude and latitude, so vertices can be compared directly with the
    // source file's numbers.
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:4326");
    const fs::path source = fs::path(TESSARY_TEST_DATA_DIR) / "geojson" / "gdal_source.geojson";
    const json expected = ReadFile(source);
    // One conversion keeps degrees and follows RFC 7946, the other goes through Web Mercator
    // metres and has to be converted back. The precision options ask for many decimals, since
    // rounding by GDAL would otherwise exceed the tolerance below.
    const std::pair<const char*, const char*> conversions[] = {
            {"wgs84.geojson", "-f GeoJSON -lco RFC7946=YES -lco COORDINATE_PRECISION=12"},
            {"mercator.geojson", "-f GeoJSON -t_srs EPSG:3857 -lco COORDINATE_PRECISION=9"}};
    for (auto [name, arguments] : conversions) {
        SCOPED_TRACE(name);
        const fs::path written = folder / name;
        const std::string output = RunTool(std::string("ogr2ogr ") + arguments + " '" +
                                           written.string() + "' '" + source.string() + "'");
        // The tool's output is attached, so a missing or failing ogr2ogr explains itself.
        ASSERT_TRUE(fs::exists(written)) << output;
        Layer* target = AddLayer(name, kLayerGeneral, 0);
        GeoJSONImportOptions report;
        ASSERT_TRUE(ImportGeoJSONFile(written, {target}, &report));
        // The source has five features: three shapes, one named point and one point without a
        // name.
        EXPECT_EQ(report.geometries, 3);
        EXPECT_EQ(report.pois, 1);
        EXPECT_EQ(report.skipped, 1); // the unnamed point
        ASSERT_EQ(target->items.size(), 4u);
        // Every stored vertex lies within 1e-9 degrees of a source position.
        for (std::size_t i = 0; i < 3; ++i) {
            const Shape& shape = GeometryItem::GetShapeData(*target->items[i]->asGeometryItem());
            // Made for the failure message; the search below works on the parsed positions.
            const std::string dump = expected["features"][i]["geometry"]["coordinates"].dump();
            for (const double3& v : shape.vertices) {
                // The vertex is looked for anywhere in the source feature instead of at the same
                // index, because RFC 7946 output may turn rings round.
                bool found = false;
                // A position is an array of two numbers; any other array is searched deeper. The
                // same few lines therefore serve lines, polygons and multi-polygons, whatever
                // their nesting.
                std::function<void(const json&)> visit = [&](const json& node) {
                    if (node.is_array() && node.size() == 2 && node[0].is_number()) {
                        // The stored z is the negative latitude, so latitude and z are added where
                        // the longitudes are subtracted.
                        found |= std::abs(node[0].get<double>() - v.x) < 1e-9 &&
                                 std::abs(node[1].get<double>() + v.z) < 1e-9;
                    } else if (node.is_array()) {
                        for (const json& child : node) visit(child);
                    }
                };
                visit(expected["features"][i]["geometry"]["coordinates"]);
                EXPECT_TRUE(found) << v.x << " " << v.z << " in " << dump;
            }
        }
        const Shape& hall = GeometryItem::GetShapeData(*target->items[0]->asGeometryItem());
        // An outer ring and one hole, whose parent is segment 0.
        EXPECT_EQ(hall.segments.size(), 2u);
        EXPECT_EQ(hall.segments[1].parent, 0);
        EXPECT_EQ(target->items[3]->asPOIItem()->textDisplay.Current(), "entrance");
    }
}

// A file without "crs" is longitude and latitude on WGS 84 (RFC 7946): into a projected project it
// comes converted, the same as a file naming its system. The editor's own export "as is" holds
// project coordinates and comes back unconverted.
TEST_F(GeoJSONTest, FilesWithoutCrsAreLongitudeAndLatitude) {
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:32652"); // UTM zone 52 N
    ASSERT_NE(f.project->crs.crs, nullptr);
    // Project coordinates are metres from this origin, which keeps them small: an easting of
    // 323100 would be x = 100.
    f.project->crs.origin = {323000.0, 4152000.0, 0.0};
    const fs::path source = fs::path(TESSARY_TEST_DATA_DIR) / "geojson" / "gdal_source.geojson";
    // The expected positions from PROJ's own command line tool: the corridor's second vertex and
    // the entrance, in metres from the project's origin.
    const std::string projected = RunTool(
            "printf '127.0012345678 37.5023456789\n127.0005 37.4995\n' | cs2cs -d 6 OGC:CRS84 "
            "EPSG:32652");
    double e[2] = {}, n[2] = {};
    // cs2cs prints a height behind each pair; "%*f" reads it without storing it. Four values must
    // be found, two for each of the two points.
    ASSERT_EQ(std::sscanf(projected.c_str(), "%lf %lf %*f %lf %lf", &e[0], &n[0], &e[1], &n[1]), 4)
            << projected;
    // From projected metres to project coordinates: the origin is taken off, and north becomes
    // negative z.
    const double3 corridor{e[0] - 323000.0, 0.0, -(n[0] - 4152000.0)};
    const double3 entrance{e[1] - 323000.0, 0.0, -(n[1] - 4152000.0)};

    // Written by hand with a "crs" that names longitude and latitude outright. Its one feature is
    // the same entrance as in the source file.
    std::ofstream(folder / "crs84.geojson")
            << R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name":
               "urn:ogc:def:crs:OGC:1.3:CRS84"}}, "features": [
               {"type": "Feature", "properties": {"name": "entrance"},
                "geometry": {"type": "Point", "coordinates": [127.0005, 37.4995]}}]})";
    struct Case {
        const char* name;
        const char* ogr2ogr; // null: the file is there already
    };
    // The same places in several forms: degrees written by the rules of RFC 7946, degrees assigned
    // by name, metres in Web Mercator, and the file made above. After import they must coincide.
    const Case cases[] = {
            {"rfc7946.geojson", "-f GeoJSON -lco RFC7946=YES -lco COORDINATE_PRECISION=12"},
            {"plain.geojson", "-f GeoJSON -a_srs EPSG:4326 -lco COORDINATE_PRECISION=12"},
            {"mercator.geojson", "-f GeoJSON -t_srs EPSG:3857 -lco COORDINATE_PRECISION=9"},
            {"crs84.geojson", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path written = folder / c.name;
        // The last file exists already and has no conversion to run.
        if (c.ogr2ogr != nullptr) {
            const std::string output = RunTool(std::string("ogr2ogr ") + c.ogr2ogr + " '" +
                                               written.string() + "' '" + source.string() + "'");
            ASSERT_TRUE(fs::exists(written)) << output;
        }
        Layer* target = AddLayer(c.name, kLayerGeneral, 0);
        ASSERT_TRUE(ImportGeoJSONFile(written, {target}));
        // The entrance is the last feature taken in from each file, so one check covers the long
        // files and the short one.
        const POIItem* poi = target->items.back()->asPOIItem();
        ASSERT_NE(poi, nullptr);
        const double3 at = poi->GetLabel()->position();
        // One centimetre, in metres of the projected system.
        EXPECT_NEAR(at.x, entrance.x, 0.01);
        EXPECT_NEAR(at.z, entrance.z, 0.01);
        if (c.ogr2ogr != nullptr) {
            // The hand-made file has no line in it, so the corridor is checked just for the
            // converted ones.
            ASSERT_EQ(target->items.size(), 4u);
            const Shape& line = GeometryItem::GetShapeData(*target->items[2]->asGeometryItem());
            ASSERT_EQ(line.vertices.size(), 3u);
            EXPECT_NEAR(line.vertices[1].x, corridor.x, 0.01);
            EXPECT_NEAR(line.vertices[1].z, corridor.z, 0.01);
        }
    }

    // The editor's own export "as is" (no "crs") reads back as it was written.
    ExportGeoJSONOptions options;
    options.asIs = true;
    // A target is named as well, to show that "as is" goes before it.
    options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
    // Layer 0 is the one the fixture starts with, so layer 1 is the first one added in the loop,
    // filled from the RFC 7946 file.
    Layer* rfc = f.stage->layers[1];
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "own.geojson", {rfc}, options));
    ASSERT_FALSE(ReadFile(folder / "own.geojson").contains("crs"));
    Layer* own = AddLayer("own", kLayerGeneral, 0);
    ASSERT_TRUE(ImportGeoJSONFile(folder / "own.geojson", {own}));
    ASSERT_EQ(own->items.size(), rfc->items.size());
    // Exact equality: nothing is converted either way, and the numbers are printed with enough
    // digits to give the same double back.
    EXPECT_EQ(own->items.back()->asPOIItem()->GetLabel()->position(),
              rfc->items.back()->asPOIItem()->GetLabel()->position());
}

// An export converted to WGS 84 (under either of its names) and read back puts every position
// where it was, within a millimetre, in the systems of the catalog PROJ converts: export and
// import convert through one WGS 84 definition, whatever datum the project's system has. Making
// PROJ's operations for all 7,000 systems takes many minutes, so every 40th system is taken,
// with the favourites and NAD83 systems (Conus Albers, State Plane, UTM) whose two WGS 84
// operations lie a metre apart.
TEST_F(GeoJSONTest, ExportThenImportIsTheIdentityAcrossTheCatalog) {
    // The context comes from the shared accessor and is used for the lookups here; it is not
    // destroyed at the end.
    PJ_CONTEXT* proj = Coord::sharedProjContext();
    const Coord::CRS* wgs84 = Coord::CRSRegistry::find("EPSG:4326");
    ASSERT_NE(wgs84, nullptr);
    simdjson::dom::parser parser;
    std::size_t checked = 0;
    // Systems that fail are collected and reported together at the end, since one list of names
    // says more than the first failure.
    std::vector<std::string> moved;
    const auto& catalog = Coord::CRSRegistry::all();
    std::vector<const Coord::CRS*> systems(Coord::CRSRegistry::favorites());
    for (const char* key : {"EPSG:5070", "EPSG:2227", "EPSG:26918", "EPSG:4269"}) {
        // A key the catalogue does not have gives null, which the loop below passes over.
        systems.push_back(Coord::CRSRegistry::find(key));
    }
    for (std::size_t i = 0; i < catalog.size(); i += 40) systems.push_back(catalog[i]);
    for (const Coord::CRS* crs : systems) {
        if (crs == nullptr || crs->type != Coord::CRSType::Authorized) continue;
        // A place inside the system's area of use becomes the project's origin.
        PJ* object = proj_create(proj, crs->key.c_str());
        // Finds the bounds of the area where the system is meant to be used. PROJ gives -1000 for
        // a bound it does not know, so such systems are left out along with those that could not
        // be created.
        double west = 0, south = 0, east = 0, north = 0;
        const bool area =
                object != nullptr &&
                proj_get_area_of_use(proj, object, &west, &south, &east, &north, nullptr) &&
                west > -1000.0;
        // Called in either case, as PROJ accepts a null object here. Each object made in the loop
        // is released before any later "continue".
        proj_destroy(object);
        if (!area) continue;
        // An area across the 180th meridian has its east bound below its west one. For 177 and
        // -174 the east becomes 186, the middle 181.5, and the next step takes off 360 to give
        // -178.5.
        if (east < west) east += 360.0;
        const double longitude =
                (west + east) / 2 > 180.0 ? (west + east) / 2 - 360.0 : (west + east) / 2;
        // Both origins are zero, so the result is in the system's own full coordinates and can
        // itself serve as the project's origin.
        const auto place =
                Coord::Transformer::create(wgs84, crs, Coord::Transformer::Origin2D{0, 0},
                                           Coord::Transformer::Origin2D{0, 0}, true);
        double ox = 0, oy = 0;
        // KeepOrder and the longitude given first go together: the point is passed as x and y,
        // whatever order the system's definition lists its axes in.
        if (!Coord::Transformer::forward2D(place.get(), longitude, (south + north) / 2, ox, oy,
                                           Coord::Transformer::KeepOrder)) {
            continue; // PROJ cannot convert into this system
        }
        f.project->crs.crs = crs;
        // With the origin in the middle of the area, the small step tested below stays inside it.
        f.project->crs.origin = {ox, oy, 0.0};
        // A step of 150 units in a projected system, or 0.001 degrees in a geographic one, which
        // is about 111 metres along a meridian.
        const double step = crs->projected ? 150.0 : 0.001;
        // The limits match in size on the ground: 1e-8 degrees is about 1.1 millimetres.
        const double tolerance = crs->projected ? 1e-3 : 1e-8;
        // Both names mean WGS 84 but differ in axis order, so a mix-up of latitude and longitude
        // under one of them would show.
        for (const char* target : {"EPSG:4326", "OGC:CRS84"}) {
            ExportGeoJSONOptions options;
            options.targetCRS = Coord::CRSRegistry::find(target);
            GeoJSONExportContext context;
            // Made by the same function the file export relies on for its choice of conversion, so
            // the test covers that choice and not one of its own.
            context.transformer = CreateExportTransformer(f.project, options);
            ordered_json written;
            // The step east and the half step north differ, so swapped axes cannot go unnoticed. A
            // point that cannot be converted is skipped.
            if (!context.writePoint2D(written, step, 0.5 * step)) continue;
            const std::string document =
                    R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": ")" +
                    context.targetUrn() + R"("}}, "features": []})";
            // No layers and no features are needed: the importer is here for the transformer it
            // chooses from the file's "crs".
            ImporterGeoJSON importer({});
            ASSERT_TRUE(importer.prepareBytes(document.data(), document.size(), "datum"));
            // Comes after prepareBytes, because the system named in the document decides which
            // conversion is made.
            importer.prepareTransformer(f.project);
            GeoJSONImportOptions read;
            read.transformer = importer.GetTransformer();
            ASSERT_NE(read.transformer, nullptr) << crs->key;
            simdjson::dom::element position;
            // The position is read back from its printed text, so any loss in printing counts as
            // part of the way there and back.
            ASSERT_EQ(parser.parse(written.dump()).get(position), simdjson::SUCCESS);
            double3 back{0.0};
            try {
                // Throws when the position cannot be converted, which the catch below takes as a
                // reason to go on with the next target.
                back = ReadCoordinate(&read, position);
            } catch (const std::exception&) {
                continue; // the file's position cannot be converted back: nothing to compare
            }
            ++checked;
            // Both values are compared with the step itself. The y here is the position's second
            // number, without the change of sign it gets when it becomes a vertex's z.
            if (std::abs(back.x - step) > tolerance || std::abs(back.y - 0.5 * step) > tolerance) {
                moved.push_back(crs->key + " via " + target + " by " +
                                std::to_string(back.x - step) + ", " +
                                std::to_string(back.y - 0.5 * step));
            }
        }
    }
    // Many steps above skip a system quietly. Without a lower limit on the count the test would
    // pass even if nothing had been compared.
    EXPECT_GT(checked, 250u);
    EXPECT_TRUE(moved.empty()) << moved.size()
                               << " systems move: " << ::testing::PrintToString(moved);
}

// A feature's "name" names the item; its other properties stay with the item and go out again
// on export, whatever their JSON types; the editor's own keys take the editor's values.
TEST_F(GeoJSONTest, ImportedNamesAndPropertiesSurviveExportAndImport) {
    // The first feature has a value of each JSON type, escapes in a text and a key with a colon.
    // Its "order" clashes with a key the editor writes itself. The second has null where the
    // properties would be.
    std::ofstream(folder / "districts.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "Gangnam-gu", "code": 11230, "area_km2": 39.5,
          "tags": {"kind": "district", "list": [1, 2.5, null, true]}, "note": "say \"hi\"\n",
          "order": "first", "name:ko": "\uac15\ub0a8\uad6c"},
         "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 3], [0, 3], [0, 0]]]}},
        {"type": "Feature", "properties": null,
         "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}}]})";
    Layer* first = AddLayer("first", kLayerGeneral, 0);
    ASSERT_TRUE(ImportGeoJSONFile(folder / "districts.geojson", {first}));
    ASSERT_EQ(first->items.size(), 2u);
    EXPECT_EQ(first->items[0]->GetName(), "Gangnam-gu");
    EXPECT_EQ(first->items[1]->GetName(), "");
    // Null properties are kept as an empty text, so there is nothing to add on export.
    EXPECT_EQ(first->items[1]->asGeometryItem()->featureProperties, "");

    ExportGeoJSONOptions options;
    // With UUIDs chosen, the file carries the key "uuid", which the second import must then not
    // keep.
    options.identifierType = kIdentifierUUID;
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "out.geojson", {first}, options));
    ExpectValidGeoJSON(folder / "out.geojson", 2);
    const json out = ReadFile(folder / "out.geojson");
    const json& properties = out["features"][0]["properties"];
    EXPECT_EQ(properties["name"], "Gangnam-gu");
    EXPECT_EQ(properties["code"], 11230);
    EXPECT_EQ(properties["area_km2"], 39.5);
    EXPECT_EQ(properties["tags"],
              json::parse(R"({"kind": "district", "list": [1, 2.5, null, true]})"));
    EXPECT_EQ(properties["note"], "say \"hi\"\n");
    EXPECT_EQ(properties["name:ko"], "\xEA\xB0\x95\xEB\x82\xA8\xEA\xB5\xAC");
    // The file said "first". The editor writes this key itself, and its own value, the place in
    // the layer, replaces the imported one.
    EXPECT_EQ(properties["order"], 0); // the editor's own key
    EXPECT_EQ(properties["type"], 0);

    // Read back (the editor's own file): the same name and properties, and no bookkeeping kept.
    Layer* second = AddLayer("second", kLayerGeneral, 0);
    ASSERT_TRUE(ImportGeoJSONFile(folder / "out.geojson", {second}));
    ASSERT_EQ(second->items.size(), 2u);
    EXPECT_EQ(second->items[0]->GetName(), "Gangnam-gu");
    // The kept properties are text, so both sides are parsed first. Neither spacing nor key order
    // then matters.
    const json kept = json::parse(second->items[0]->asGeometryItem()->featureProperties.str());
    json before = json::parse(first->items[0]->asGeometryItem()->featureProperties.str());
    before.erase("order"); // written over by the editor's own "order"
    EXPECT_EQ(kept, before);
    // These are the keys the export adds. If they were kept, they would be carried along as
    // foreign properties on the next export.
    for (const char* key : {"type", "order", "layer", "mid", "uuid", "name"}) {
        EXPECT_FALSE(kept.contains(key)) << key;
    }
    EXPECT_EQ(kept["code"], 11230);
    EXPECT_EQ(kept["tags"]["list"][1], 2.5);
}

// A bare Feature or bare Geometry is read as a collection of one; when nothing is read the toast
// says why, and the log no longer reads like success.
TEST_F(GeoJSONTest, BareFeaturesAndGeometriesAndWhyNothingWasRead) {
    struct Case {
        const char* name;
        const char* text;
        int geometries;
        // The value is 2 when features were read without remark and 4 when nothing was read. A
        // reading with a warning gives 3, as other tests check.
        int level; // of the import's message
        const char* says;
    };
    // Two lines in one MultiLineString count as one shape, since shapes are counted by geometry.
    // The bare point has no properties and so no name, which is why no layer takes it.
    const Case cases[] = {
            {"feature", R"({"type": "Feature", "properties": {"name": "court"},
              "geometry": {"type": "Polygon", "coordinates": [[[0,0],[2,0],[2,2],[0,0]]]}})",
             1, 2, "1 shapes and 0 points read"},
            {"polygon", R"({"type": "Polygon", "coordinates": [[[0,0],[2,0],[2,2],[0,0]]]})", 1, 2,
             "1 shapes"},
            {"line", R"({"type": "MultiLineString", "coordinates": [[[0,0],[2,0]],[[5,5],[6,6]]]})",
             1, 2, "1 shapes"},
            {"unnamed point", R"({"type": "Point", "coordinates": [1, 2]})", 0, 4,
             "none of the 1 features"},
            {"empty", R"({"type": "FeatureCollection", "features": []})", 0, 4,
             "holds no GeoJSON feature"},
            {"not json", R"({"type": "Feature", )", 0, 4, "cannot be read or is not JSON"},
    };
    // A project with a system, so that longitude and latitude are placed without a doubt.
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:3857");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is written anew for each case. The stream is a temporary that closes at
        // the end of the statement, so the import finds the complete text.
        std::ofstream(folder / "bare.geojson") << c.text;
        Layer* target = AddLayer(c.name, kLayerGeneral, 0);
        Testing::TakeLogLines();
        GeoJSONImportOptions report;
        const bool read = ImportGeoJSONFile(folder / "bare.geojson", {target}, &report);
        EXPECT_EQ(read, c.geometries > 0);
        EXPECT_EQ(report.geometries, c.geometries);
        EXPECT_EQ(int(target->items.size()), c.geometries);
        std::string text;
        // Turns the result and report into the words for the user, and returns how serious they
        // are.
        EXPECT_EQ(ImportGeoJSONMessage(read, report, text), c.level);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        const auto lines = Testing::TakeLogLines();
        // The log line is expected when the document could be read but gave nothing. A text that
        // is not JSON fails earlier and is reported differently.
        if (!read && report.documentRead) {
            EXPECT_TRUE(Testing::AnyLineContains(lines, "importAs() -> no feature read"));
        }
    }
    // Layer 1 took the first case, so a bare Feature's name reaches the item as it would from a
    // collection.
    EXPECT_EQ(f.stage->layers[1]->items[0]->GetName(), "court");
}

// Positions that may not land where they belong are said on the message board and in the toast:
// a "crs" the catalog does not know, and degrees read into a project without a system.
TEST_F(GeoJSONTest, DoubtfulPlacementIsSaid) {
    // The shared piece is a short line given in degrees. It has no braces of its own, because the
    // cases put other members before or behind it.
    const std::string square = R"("features": [{"type": "Feature", "properties": {},
        "geometry": {"type": "LineString", "coordinates": [[127.0, 37.5], [127.001, 37.5]]}}])";
    struct Case {
        const char* name;
        const char* project; // null: no system
        std::string text;
        const char* notice; // empty: none
    };
    // The same degrees are doubtful or not depending on what surrounds them. The second case has
    // the "layerName" and "layer" of the editor's own export, which marks its numbers as project
    // coordinates, so no notice is due.
    const Case cases[] = {
            {"degrees, no system", nullptr, "{\"type\": \"FeatureCollection\", " + square + "}",
             "holds degrees"},
            {"own export, no system", nullptr,
             "{\"type\": \"FeatureCollection\", " + square +
                     R"(, "layerName": {"l": 0}, "layer": {"0": {"name": "l", "hint": 0}}})",
             ""},
            {"unknown crs", "EPSG:5186",
             R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name":
               "urn:ogc:def:crs:EPSG::999999"}}, )" +
                     square + "}",
             "EPSG:999999 is unknown"},
            {"known crs", "EPSG:5186",
             R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name":
               "urn:ogc:def:crs:OGC:1.3:CRS84"}}, )" +
                     square + "}",
             ""},
            // The file says exactly what it holds: the project is offered its system.
            {"projected crs, no system", nullptr,
             R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name":
               "urn:ogc:def:crs:EPSG::5186"}}, "features": [{"type": "Feature", "properties":
               {}, "geometry": {"type": "LineString", "coordinates": [[200000, 550000],
               [200100, 550000]]}}]})",
             "positions are in EPSG:5186 and the project has no coordinate system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, as the project is shared by all of them.
        f.project->crs.crs = c.project != nullptr ? Coord::CRSRegistry::find(c.project) : nullptr;
        f.project->crs.origin = {200000.0, 550000.0, 0.0};
        std::ofstream(folder / "placed.geojson") << c.text;
        Layer* target = AddLayer(c.name, kLayerGeneral, 0);
        Testing::TakeLogLines();
        GeoJSONImportOptions report;
        const bool read = ImportGeoJSONFile(folder / "placed.geojson", {target}, &report);
        // A doubtful placement is not a failure: the features are read in each case, and the doubt
        // is reported beside them.
        ASSERT_TRUE(read);
        const auto lines = Testing::TakeLogLines();
        std::string text;
        const int level = ImportGeoJSONMessage(read, report, text);
        // An empty text means that nothing needs saying: the level is that of plain success and
        // the log is silent about the conversion.
        if (std::string(c.notice).empty()) {
            EXPECT_EQ(report.notice, "");
            EXPECT_EQ(level, 2) << text;
            EXPECT_FALSE(Testing::AnyLineContains(lines, "prepareTransformer() ->"));
        } else {
            // The same notice must reach three places: the report, the user's message at warning
            // level and the log.
            EXPECT_NE(report.notice.find(c.notice), std::string::npos) << report.notice;
            EXPECT_EQ(level, 3);
            EXPECT_NE(text.find(c.notice), std::string::npos) << text;
            EXPECT_TRUE(Testing::AnyLineContains(lines, "prepareTransformer() ->"));
        }
        const bool offered = std::string(c.name) == "projected crs, no system";
        // An offer is made when the file names a known projected system and the project has none.
        // Plain degrees and an unknown "crs" give a notice but no offer.
        EXPECT_EQ(report.offeredCRS, offered ? Coord::CRSRegistry::find("EPSG:5186") : nullptr);
    }
}

// A "crs" name in each form GDAL reads names the same system as its URN, and the file lands
// where the URN form puts it.
TEST_F(GeoJSONTest, CrsNamesInEveryFormGdalReads) {
    struct Name {
        const char* name;
        const char* key; // empty: not a name of a system
    };
    // Accepted are URNs with or without a version, the short form in either case, and the
    // addresses with the authority and code in the path or behind '#'. The rest miss the version
    // part, name another host, have a space or one part too many, or lack an authority.
    const Name names[] = {
            {"urn:ogc:def:crs:EPSG::4326", "EPSG:4326"},
            {"urn:ogc:def:crs:OGC:1.3:CRS84", "OGC:CRS84"},
            {"urn:x-ogc:def:crs:EPSG:6.6:4269", "EPSG:4269"},
            {"EPSG:4326", "EPSG:4326"},
            {"epsg:5186", "EPSG:5186"},
            {"http://www.opengis.net/def/crs/EPSG/0/4269", "EPSG:4269"},
            {"https://www.opengis.net/def/crs/OGC/1.3/CRS84", "OGC:CRS84"},
            {"http://www.opengis.net/gml/srs/epsg.xml#4326", "EPSG:4326"},
            {"http://www.opengis.net/def/crs/EPSG/4269", ""},
            {"http://example.org/def/crs/EPSG/0/4269", ""},
            {"EPSG:43 26", ""},
            {"EPSG:4326:1", ""},
            {"4326", ""},
            {"", ""},
    };
    for (const Name& n : names) {
        // An empty key is the answer for a name that cannot be read, so no separate failure value
        // is needed.
        EXPECT_EQ(ImporterGeoJSON::CRSKeyOfName(n.name), n.key) << n.name;
    }

    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(f.project->crs.crs, nullptr);
    f.project->crs.origin = {198000.0, 551000.0, 0.0};
    // NAD83 and WGS 84 places of one point near Seoul, under each name of their systems.
    struct Case {
        const char* name;
        const char* urn; // the URN form of the same system
    };
    // Each name that is not a URN is paired with the URN of the same system. The URN form serves
    // as the measure for the other.
    const Case cases[] = {
            {"EPSG:4326", "urn:ogc:def:crs:EPSG::4326"},
            {"http://www.opengis.net/def/crs/EPSG/0/4269", "urn:ogc:def:crs:EPSG::4269"},
            {"http://www.opengis.net/def/crs/OGC/1.3/CRS84", "urn:ogc:def:crs:OGC:1.3:CRS84"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double3 placed[2];
        // Counts which of the two names is being read, to fill both places of the array above.
        int k = 0;
        for (const char* name : {c.name, c.urn}) {
            // EPSG:4326 and EPSG:4269 list latitude first in their definitions; GeoJSON (and
            // GDAL reading it) keeps longitude first whatever the name.
            std::ofstream(folder / "named.geojson")
                    << R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": )"
                    << R"({"name": ")" << name << R"("}}, "features": [{"type": "Feature", )"
                    << R"("properties": {"name": "gate"}, "geometry": {"type": "Point", )"
                    << R"("coordinates": [127.0012345, 37.5012345]}}]})";
            Layer* target = AddLayer(name, kLayerGeneral, 0);
            GeoJSONImportOptions report;
            ASSERT_TRUE(ImportGeoJSONFile(folder / "named.geojson", {target}, &report));
            // The name was understood and the system found, so there is nothing to warn about.
            EXPECT_EQ(report.notice, "");
            const POIItem* poi = target->items.back()->asPOIItem();
            ASSERT_NE(poi, nullptr);
            placed[k++] = poi->GetLabel()->position();
        }
        // Exactly equal, since both names must lead to the same system and so to the same
        // conversion, not just to a similar one.
        EXPECT_EQ(placed[0], placed[1]);
        // Near the origin, not the degrees taken as metres.
        EXPECT_LT(std::abs(placed[0].x) + std::abs(placed[0].z), 20000.0);
    }
}

// Features left out are a warning that says how many and why, the log names each: positions a
// projection cannot convert (East Africa in EPSG:5186, which ogr2ogr skips as well) and what the
// layers do not take.
TEST_F(GeoJSONTest, SkippedFeaturesAreCountedByReasonAndNamedInTheLog) {
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_NE(f.project->crs.crs, nullptr);
    f.project->crs.origin = {200000.0, 550000.0, 0.0};
    // Four features with three outcomes: one named point that is read, two places far outside the
    // projection's reach, and a point without a name.
    std::ofstream(folder / "world.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {"name": "Seoul"},
         "geometry": {"type": "Point", "coordinates": [127.0, 37.5]}},
        {"type": "Feature", "properties": {"name": "Kenya"}, "geometry": {"type": "Polygon",
         "coordinates": [[[34.0, -4.0], [41.0, -4.0], [41.0, 4.0], [34.0, 4.0], [34.0, -4.0]]]}},
        {"type": "Feature", "properties": {"name": "Nairobi"},
         "geometry": {"type": "Point", "coordinates": [36.8, -1.3]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "Point", "coordinates": [127.1, 37.6]}}]})";
    Testing::TakeLogLines();
    GeoJSONImportOptions report;
    const bool read = ImportGeoJSONFile(folder / "world.geojson", {f.layer}, &report);
    ASSERT_TRUE(read);
    EXPECT_EQ(report.pois, 1);
    EXPECT_EQ(report.skipped, 3);
    // The list is compared in order, with the count beside each reason. The two counts add up to
    // the three features skipped.
    const std::vector<std::pair<std::string, std::int32_t>> reasons = {
            {"lie outside what EPSG:5186 can convert", 2},
            {"not a shape or a named point the chosen layers take", 1}};
    EXPECT_EQ(report.skipReasons, reasons);
    std::string text;
    EXPECT_EQ(ImportGeoJSONMessage(read, report, text), 3);
    // The whole sentence is fixed here, so a change in wording or in the order of reasons shows.
    EXPECT_EQ(text, "0 shapes and 1 points read, 3 features skipped (2 lie outside what EPSG:5186 "
                    "can convert; 1 not a shape or a named point the chosen layers take).");
    const auto lines = Testing::TakeLogLines();
    // Features are numbered from 0, so the second one is "feature 1". A name is added when there
    // is one; the last feature has none and is given by number alone.
    EXPECT_TRUE(Testing::AnyLineContains(lines, "feature 1 (\"Kenya\") skipped : "));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "feature 2 (\"Nairobi\") skipped : "));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "feature 3 skipped : not a shape"));
}

// A project without a system exports local coordinates unless the author names the system they
// are in; then the file is longitude and latitude, as GDAL reads it.
TEST_F(GeoJSONTest, ExportWithoutAProjectSystemConvertsFromTheNamedOne) {
    f.project->crs.crs = nullptr;
    f.project->crs.origin = {198000.0, 551000.0, 0.0};
    // Starts at the local zero point, so its first vertex lies exactly on the project's origin.
    // That is what the comparison with PROJ's tool relies on.
    AddShape(f.layer, Shape::KindLines, {{{0, 0, 0}, {100, 0, -100}}}, {}, "path");
    ExportGeoJSONOptions options;
    options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
    // A target alone is not enough: without a system to convert from, the coordinates stay local
    // and the file names none.
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "local.geojson", {f.layer}, options));
    EXPECT_FALSE(ReadFile(folder / "local.geojson").contains("crs"));

    options.sourceCRS = Coord::CRSRegistry::find("EPSG:5186");
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "wgs84.geojson", {f.layer}, options));
    ExpectValidGeoJSON(folder / "wgs84.geojson", 1);
    const json doc = ReadFile(folder / "wgs84.geojson");
    // The target was EPSG:4326, but the file names CRS84, the WGS 84 system with longitude first,
    // which is how the positions are written.
    EXPECT_EQ(doc["crs"]["properties"]["name"], "urn:ogc:def:crs:OGC:1.3:CRS84");
    // PROJ's own tool: the origin of EPSG:5186 (northing first) in longitude and latitude.
    const std::string expected =
            RunTool("printf '551000 198000\n' | cs2cs -f %.9f EPSG:5186 OGC:CRS84");
    // cs2cs prints longitude first for CRS84, so the values are read in the order in which the
    // file holds them.
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(expected.c_str(), "%lf %lf", &lon, &lat), 2) << expected;
    const json& start = doc["features"][0]["geometry"]["coordinates"][0];
    // 1e-8 degrees is about a millimetre.
    EXPECT_NEAR(start[0].get<double>(), lon, 1e-8);
    EXPECT_NEAR(start[1].get<double>(), lat, 1e-8);
    const std::string info =
            RunTool("ogrinfo -ro -al -so '" + (folder / "wgs84.geojson").string() + "'");
    EXPECT_NE(info.find("WGS 84"), std::string::npos) << info;
}

/// The area each polygon of a shape covers (outer ring less its holes), by the shoelace formula
/// over (x, -z), and the area of the triangles the triangulator makes of it.
std::pair<double, double> PolygonAndTriangleAreas(const Shape& shape) {
    double polygons = 0.0;
    double triangles = 0.0;
    // The next corner is taken with % count, because a stored ring does not repeat its first
    // corner: the last one pairs with corner 0. The absolute value makes the direction of the ring
    // irrelevant.
    const auto ringArea = [&shape](const Impl::FeatureSegment& segment) {
        double sum = 0.0;
        for (std::int32_t i = 0; i < segment.count; ++i) {
            const double3& a = shape.vertices[std::size_t(segment.offset + i)];
            const double3& b =
                    shape.vertices[std::size_t(segment.offset + (i + 1) % segment.count)];
            sum += a.x * -b.z - b.x * -a.z;
        }
        return std::abs(sum) / 2.0;
    };
    // The triangulator takes bare doubles, so the vertices are laid out as x, y, z one after
    // another; this is the 3 passed to it below.
    const std::vector<double> flat = [&shape] {
        std::vector<double> xyz;
        for (const double3& v : shape.vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
        return xyz;
    }();
    for (std::size_t outer = 0; outer < shape.segments.size(); ++outer) {
        // A hole is handled together with the outer ring it belongs to, so it is passed over here.
        if (shape.segments[outer].parent != -1) continue;
        // The outer ring goes in first and its holes follow.
        std::vector<RingRange> rings = {{std::uint64_t(shape.segments[outer].offset),
                                         std::uint64_t(shape.segments[outer].count)}};
        polygons += ringArea(shape.segments[outer]);
        for (const Impl::FeatureSegment& hole : shape.segments) {
            // Parents are indices into the segments, so only holes of this outer ring are cut from
            // it.
            if (hole.parent != std::int32_t(outer)) continue;
            rings.push_back({std::uint64_t(hole.offset), std::uint64_t(hole.count)});
            polygons -= ringArea(hole);
        }
        std::vector<std::uint32_t> indices;
        // The indices that come back count vertices of the whole shape and not of this polygon, as
        // the lookups below show.
        EXPECT_TRUE(triangulatePolygon(rings, flat.data(), shape.vertices.size(), 3,
                                       PolygonTriangulator::PlaneXZ, indices));
        // Three indices make a triangle; the form i + 2 < size also holds for an empty list.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            const double3& a = shape.vertices[indices[i]];
            const double3& b = shape.vertices[indices[i + 1]];
            const double3& c = shape.vertices[indices[i + 2]];
            // Half the absolute cross product. For corners at (x, z) = (0, 0), (4, 0) and (0, -3)
            // it is |4 * 3 - 0 * 0| / 2 = 6. Since nothing can cancel out, overlapping triangles
            // make the sum too large and gaps make it too small.
            triangles += std::abs((b.x - a.x) * (a.z - c.z) - (a.z - b.z) * (c.x - a.x)) / 2.0;
        }
    }
    return {polygons, triangles};
}

// Real-shaped data of our own through the whole exchange: a county-like polygon with two holes
// and an island, a ring that touches itself at one corner, a named polygon with properties and
// a bare Feature, in longitude and latitude, imported into projects of several systems (NAD83
// ones among them), triangulated, exported to WGS 84 and imported again: every position within
// a millimetre, names and properties kept, the triangles covering exactly each polygon.
TEST_F(GeoJSONTest, RealShapedFixturesTravelThroughTheWholeExchange) {
    // A wobbly county outline about 30 km across, with a lake, a park and an island.
    const auto ringAround = [](double lon, double lat, double radius, int n, double wobble) {
        std::string text = "[";
        // Runs to n inclusive with k % n in the angle, so the last position is computed like the
        // first and the ring closes exactly.
        for (int k = 0; k <= n; ++k) {
            const double angle = 2.0 * M_PI * (k % n) / n;
            // The radius swings seven times on the way round: with 0.15 and 0.08 it lies between
            // 0.138 and 0.162 degrees.
            const double r = radius * (1.0 + wobble * std::sin(7.0 * angle));
            char point[64];
            std::snprintf(point, sizeof point, "%s[%.9f, %.9f]", k == 0 ? "" : ", ",
                          lon + r * std::cos(angle), lat + r * std::sin(angle));
            text += point;
        }
        return text + "]";
    };
    struct Place {
        const char* crs;
        double lon, lat;
    };
    // A system and a place inside its area of use, so the conversions there can be expected to
    // work.
    const Place places[] = {{"EPSG:5070", -98.5, 39.5},
                            {"EPSG:2227", -122.0, 37.5},
                            {"EPSG:26918", -75.0, 40.0},
                            {"EPSG:5186", 127.0, 37.5},
                            {"EPSG:3857", 10.0, 50.0}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.crs);
        const double x = place.lon, y = place.lat;
        // Four rings: the outline with 240 corners, two holes inside it with 24 and 18, and the
        // island with 30. The property "fips" starts with a zero, so it shows whether texts stay
        // texts.
        const std::string county =
                R"({"type": "Feature", "properties": {"name": "County", "fips": "06085"},
                   "geometry": {"type": "MultiPolygon", "coordinates": [[)" +
                ringAround(x, y, 0.15, 240, 0.08) + ", " + ringAround(x + 0.05, y, 0.02, 24, 0.0) +
                ", " + ringAround(x - 0.06, y - 0.02, 0.015, 18, 0.1) + "], [" +
                ringAround(x + 0.3, y + 0.1, 0.03, 30, 0.05) + "]]}}";
        char touching[512];
        // Two squares of 0.02 degrees that meet at one corner, drawn as a single ring. The third
        // and seventh positions are the same, which is allowed to touch but awkward for a
        // triangulator.
        std::snprintf(touching, sizeof touching,
                      R"({"type": "Feature", "properties": {"name": "Touching"},
                         "geometry": {"type": "Polygon", "coordinates": [[[%.6f, %.6f],
                         [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f],
                         [%.6f, %.6f], [%.6f, %.6f], [%.6f, %.6f]]]}})",
                      x, y - 0.3, x + 0.02, y - 0.3, x + 0.02, y - 0.28, x + 0.04, y - 0.28,
                      x + 0.04, y - 0.26, x + 0.02, y - 0.26, x + 0.02, y - 0.28, x, y - 0.28, x,
                      y - 0.3);
        const std::string collection =
                R"({"type": "FeatureCollection", "features": [)" + county + ", " + touching + "]}";
        std::ofstream(folder / "county.geojson") << collection;
        // A single feature without a collection round it, with a number among its properties.
        std::ofstream(folder / "bare.geojson")
                << R"({"type": "Feature", "properties": {"name": "Bare", "height": 12.5},
                      "geometry": {"type": "Polygon", "coordinates": [)" +
                           ringAround(x - 0.3, y + 0.2, 0.01, 12, 0.0) + "]}}";
        f.project->crs.crs = Coord::CRSRegistry::find(place.crs);
        ASSERT_NE(f.project->crs.crs, nullptr);
        // The project's origin near the data, as a project of the place would have it.
        const auto toProject = Coord::Transformer::create(
                Coord::CRSRegistry::find("EPSG:4326"), f.project->crs.crs,
                Coord::Transformer::Origin2D{0, 0}, Coord::Transformer::Origin2D{0, 0}, true);
        double ox = 0, oy = 0;
        // Here a failure is an error and not a reason to skip, because the places were chosen to
        // lie inside their systems.
        ASSERT_TRUE(Coord::Transformer::forward2D(toProject.get(), x, y, ox, oy,
                                                  Coord::Transformer::KeepOrder));
        f.project->crs.origin = {std::round(ox), std::round(oy), 0.0};

        Layer* first = AddLayer(std::string("first ") + place.crs, kLayerGeneral, 0);
        ASSERT_TRUE(ImportGeoJSONFile(folder / "county.geojson", {first}));
        // Both files go into the same layer, so the items follow in the order County, Touching,
        // Bare that the names below expect.
        ASSERT_TRUE(ImportGeoJSONFile(folder / "bare.geojson", {first}));
        ASSERT_EQ(first->items.size(), 3u);
        ExportGeoJSONOptions options;
        // The target has a different datum from some of the projects, so the way out and the way
        // back must use matching conversions.
        options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
        ASSERT_TRUE(ExportGeoJSONToFile(folder / "exported.geojson", {first}, options));
        ExpectValidGeoJSON(folder / "exported.geojson", 3);
        Layer* second = AddLayer(std::string("second ") + place.crs, kLayerGeneral, 0);
        ASSERT_TRUE(ImportGeoJSONFile(folder / "exported.geojson", {second}));
        ASSERT_EQ(second->items.size(), 3u);

        const char* names[] = {"County", "Touching", "Bare"};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            const GeometryItem* a = first->items[i]->asGeometryItem();
            const GeometryItem* b = second->items[i]->asGeometryItem();
            EXPECT_EQ(a->GetName(), names[i]);
            EXPECT_EQ(b->GetName(), names[i]);
            EXPECT_EQ(a->featureProperties, b->featureProperties);
            // GetShapeData takes a reference that is not const; the shape is just read here.
            const Shape& sa = GeometryItem::GetShapeData(*const_cast<GeometryItem*>(a));
            const Shape& sb = GeometryItem::GetShapeData(*const_cast<GeometryItem*>(b));
            ASSERT_EQ(sa.vertices.size(), sb.vertices.size());
            ASSERT_EQ(sa.segments.size(), sb.segments.size());
            // Rings may come back the other way round (GeoJSON's directions): every vertex of a
            // ring is matched with the nearest one of the ring read back.
            double worst = 0.0;
            // For each vertex the nearest one in the same ring of the copy is found, and the
            // largest of these distances is kept. One vertex out of place is enough to raise it.
            for (std::size_t s = 0; s < sa.segments.size(); ++s) {
                const auto& ring = sa.segments[s];
                for (std::int32_t k = 0; k < ring.count; ++k) {
                    const double3& p = sa.vertices[std::size_t(ring.offset + k)];
                    double nearest = 1e300;
                    // The same offset and count serve both shapes, as rings are stored in the same
                    // order; the vertex totals were asserted equal.
                    for (std::int32_t m = 0; m < ring.count; ++m) {
                        nearest = std::min(nearest,
                                           length(p - sb.vertices[std::size_t(ring.offset + m)]));
                    }
                    worst = std::max(worst, nearest);
                }
            }
            // The State Plane system counts US feet.
            EXPECT_LT(worst, std::string(place.crs) == "EPSG:2227" ? 0.001 / 0.3048 : 0.001);
            // Measured on the shape that went through both imports and the export, so damage from
            // any of these steps would show.
            const auto [polygon, triangles] = PolygonAndTriangleAreas(sb);
            EXPECT_GT(polygon, 0.0);
            // The tolerance is a millionth of the area, as the polygons differ greatly in size and
            // some systems count in feet.
            EXPECT_NEAR(triangles, polygon, 1e-6 * polygon);
        }
        // Read as a number this would have lost its leading zero.
        EXPECT_EQ(json::parse(second->items[0]->asGeometryItem()->featureProperties.str())["fips"],
                  "06085");
        EXPECT_EQ(
                json::parse(second->items[2]->asGeometryItem()->featureProperties.str())["height"],
                12.5);
    }
}

// What a feature carries beyond the editor's own keys comes back as it was written: its "id"
// (a string as "06085", or a number) as the Feature's "id", the other properties of shapes and
// of points in the file's order, through an export and through a save and reopen of the project
// (the exports before and after are the same bytes). The site fixture is written by GDAL.
TEST_F(GeoJSONTest, FeatureIdsAndPropertiesComeBackAsWritten) {
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:3310"); // California Albers
    ASSERT_NE(f.project->crs.crs, nullptr);
    f.project->crs.origin = {-170000.0, -60000.0, 0.0};
    // The column types as GDAL takes them from a ".csvt" beside the table.
    std::ofstream(folder / "site.csvt") << "String,String,String,Integer,Real,String,WKT\n";
    // One point and one triangle. The second note has a comma inside quotes, so it also shows that
    // the column limits were respected on the way in.
    std::ofstream(folder / "site.csv")
            << "fips,name,kind,floor,height,note,WKT\n"
               "06085,Santa Clara,county,2,12.5,corner shop,\"POINT (-121.9 37.3)\"\n"
               "06001,Alameda,park,1,3,\"no name, here\","
               "\"POLYGON ((-122 37.6,-121.9 37.6,-121.9 37.7,-122 37.6))\"\n";
    // ID_FIELD moves the column "fips" into the Feature's "id" and ID_TYPE keeps it a text.
    // KEEP_GEOM_COLUMNS=NO leaves the WKT column out of the properties.
    const std::string made = RunTool(
            "ogr2ogr -f GeoJSON -lco ID_FIELD=fips -lco ID_TYPE=String -oo KEEP_GEOM_COLUMNS=NO "
            "-a_srs EPSG:4326 '" +
            (folder / "site.geojson").string() + "' '" + (folder / "site.csv").string() + "'");
    ASSERT_TRUE(fs::exists(folder / "site.geojson")) << made;
    // Here the id is a number, and the keys are deliberately out of alphabetical order, inside the
    // nested object too, so that any sorting on the way would be noticed.
    std::ofstream(folder / "numbered.geojson")
            << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "id": 42,)"
            << R"( "properties": {"name": "gate", "zeta": 1, "alpha": [2, {"b": 1, "a": 0}]},)"
            << R"( "geometry": {"type": "Point", "coordinates": [-121.95, 37.35]}}]})";
    Layer* shapes = AddLayer("shapes", kLayerGeneral, 0);
    ASSERT_TRUE(ImportGeoJSONFile(folder / "site.geojson", {shapes}));
    ASSERT_TRUE(ImportGeoJSONFile(folder / "numbered.geojson", {shapes}));
    ASSERT_EQ(shapes->items.size(), 3u);
    const POIItem* site = shapes->items[0]->asPOIItem();
    ASSERT_NE(site, nullptr);
    // The id is kept as JSON text: a string keeps its quotes, while the number 42 has none. That
    // is how the two kinds stay apart until export.
    EXPECT_EQ(site->featureId, "\"06085\"");
    // The "name" is missing here because it became the item's name, and "fips" because it became
    // the id. The rest is kept as compact text in the file's order.
    EXPECT_EQ(site->featureProperties,
              R"({"kind":"county","floor":2,"height":12.5,"note":"corner shop"})");
    const GeometryItem* park = shapes->items[1]->asGeometryItem();
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->featureId, "\"06001\"");
    EXPECT_EQ(shapes->items[2]->asPOIItem()->featureId, "42");

    ExportGeoJSONOptions options;
    options.targetCRS = Coord::CRSRegistry::find("EPSG:4326");
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "before.geojson", {shapes}, options));
    ExpectValidGeoJSON(folder / "before.geojson", 3);
    const std::string before = ReadText(folder / "before.geojson");
    const nlohmann::ordered_json exported = nlohmann::ordered_json::parse(before);
    const auto& features = exported["features"];
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0]["id"], "06085");
    EXPECT_EQ(features[1]["id"], "06001");
    EXPECT_EQ(features[2]["id"], 42);
    // The kept properties first, in the file's order; the editor's own keys after them.
    const auto keysOf = [](const nlohmann::ordered_json& properties, std::size_t count) {
        std::vector<std::string> keys;
        // Stops after the given number of keys, or earlier if the object has fewer.
        for (auto it = properties.begin(); it != properties.end() && keys.size() < count; ++it)
            keys.push_back(it.key());
        return keys;
    };
    const std::vector<std::string> site4 = {"kind", "floor", "height", "note"};
    EXPECT_EQ(keysOf(features[0]["properties"], 4), site4);
    EXPECT_EQ(features[0]["properties"]["floor"], 2);
    // For a POI the imported name goes out under "name_dp", one of the editor's own keys.
    EXPECT_EQ(features[0]["properties"]["name_dp"], "Santa Clara");
    EXPECT_EQ(keysOf(features[1]["properties"], 4), site4);
    EXPECT_EQ(features[1]["properties"]["note"], "no name, here");
    EXPECT_EQ(keysOf(features[2]["properties"], 2), (std::vector<std::string>{"zeta", "alpha"}));
    // The nested object keeps "b" before "a".
    EXPECT_EQ(features[2]["properties"]["alpha"].dump(), R"([2,{"b":1,"a":0}])");
    // GDAL reads the identifiers back.
    const std::string info =
            RunTool("ogrinfo -ro -al '" + (folder / "before.geojson").string() + "'");
    EXPECT_NE(info.find("06085"), std::string::npos) << info;

    // Saved and reopened, the project writes the same file.
    f.project->stageGroups = {f.root};
    // The project is written from these two lists, so the fixture's group and stage have to be
    // entered before saving.
    f.project->stages = {f.stage};
    const std::string saved = Testing::WriteProjectValue(*f.project).dump(4);
    // In the project file the id is a proper JSON string and not text with escaped quotes inside.
    EXPECT_NE(saved.find(R"("featureId": "06085")"), std::string::npos);
    Provider provider;
    Testing::ProjectPtr reopened = Testing::ReadProjectText(saved, provider);
    ASSERT_NE(reopened, nullptr);
    // The reopened project has objects of its own, so the layer is looked up by name instead of
    // through the old pointer.
    Layer* again = nullptr;
    for (Layer* layer : reopened->stages[0]->layers) {
        if (layer->GetName() == "shapes") again = layer;
    }
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->items.size(), 3u);
    EXPECT_EQ(again->items[0]->asPOIItem()->featureProperties, site->featureProperties);
    EXPECT_EQ(again->items[2]->asPOIItem()->featureProperties,
              R"({"zeta":1,"alpha":[2,{"b":1,"a":0}]})");
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "after.geojson", {again}, options));
    // The result names the first place where the texts differ, and an empty one means they are the
    // same.
    EXPECT_EQ(Testing::FirstDifference(before, ReadText(folder / "after.geojson")), "");
}

// One number beyond a double's range leaves out only the feature holding it.
TEST_F(GeoJSONTest, OutOfRangeNumbersSkipOnlyTheirFeature) {
    // A double ends near 1.8e308, so 1e400 and -1E+400 do not fit. The thirty-digit "id" does fit,
    // at about 1.2e29, though it is too long for a 64-bit integer.
    std::ofstream(folder / "range.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1e400, 1]]}},
        {"type": "Feature", "properties": {"name": "1e400", "id": 123456789012345678901234567890},
         "geometry": {"type": "Point", "coordinates": [2, -3]}},
        {"type": "Feature", "properties": {"name": "far"},
         "geometry": {"type": "Point", "coordinates": [-1E+400, 0]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[5, 5], [6, 6]]}}
    ]})";
    GeoJSONImportOptions report;
    ASSERT_TRUE(ImportGeoJSONFile(folder / "range.geojson", {f.layer}, &report));
    EXPECT_EQ(report.geometries, 2);
    EXPECT_EQ(report.pois, 1);
    // Five features, of which the second and fourth hold the numbers that do not fit.
    EXPECT_EQ(report.skipped, 2);
    ASSERT_EQ(f.layer->items.size(), 3u);
    const POIItem* poi = f.layer->items[1]->asPOIItem();
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(poi->textDisplay.Current(), "1e400"); // texts are not numbers
    // The latitude -3 becomes z = 3.
    EXPECT_EQ(poi->GetLabel()->position(), (double3{2, 0, 3}));
    const auto lines = Testing::TakeLogLines();
    // Two and not three: the quoted name "1e400" and the long "id" are not counted.
    EXPECT_TRUE(Testing::AnyLineContains(lines, "2 numbers out of range"));
    EXPECT_TRUE(Testing::AnyLineContains(lines, "not a finite number"));
}

// Zero is written as 0, never as -0.0 (the -z of z = 0, or a zero read from a file as -0).
TEST_F(GeoJSONTest, ZeroIsWrittenWithoutASign) {
    std::ofstream(folder / "zero.geojson") << R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 0]]}},
        {"type": "Feature", "properties": {"name": "origin"},
         "geometry": {"type": "Point", "coordinates": [0, 0]}}]})";
    ASSERT_TRUE(ImportGeoJSONFile(folder / "zero.geojson", {f.layer}));
    // Drawn with its own zeros, beside those that came from the file, so both sources of a
    // negative zero are covered.
    AddShape(f.layer, Shape::KindPolygons, {Square(0, 0, 1)});
    ExportGeoJSONOptions options;
    ASSERT_TRUE(ExportGeoJSONToFile(folder / "out.geojson", {f.layer}, options));
    std::ifstream is(folder / "out.geojson");
    const std::string geojson((std::istreambuf_iterator<char>(is)), {});
    const std::string project = Testing::WriteProjectValue(*f.project).dump(4);
    // The character after the last 0 must not be a digit, so a real value such as -0.05 is not
    // taken for a negative zero.
    const std::regex negativeZero(R"(-0\.0[^0-9])");
    // The project file is checked as well as the GeoJSON, since it is written from the same
    // shapes.
    for (const std::string* text : {&geojson, &project}) {
        // Makes sure that zeros are present in the text; otherwise the next check would pass for
        // want of any.
        EXPECT_NE(text->find("0.0"), std::string::npos);
        EXPECT_FALSE(std::regex_search(*text, negativeZero)) << *text;
    }
}

// Layer indices (written to GeoJSON as "layerName" and "layer") are right as soon as a project
// is read or a layer moved, before any update of the document.
TEST_F(GeoJSONTest, LayerIndicesHoldRightAfterAReadAndAReorder) {
    AddLayer("second", kLayerShape, 0);
    AddLayer("third", kLayerSymbol, 0);
    f.project->stageGroups = {f.root};
    f.project->stages = {f.stage};
    Provider provider;
    // Written and read in one step, with nothing in between that could number the layers
    // afterwards.
    Testing::ProjectPtr loaded =
            Testing::ReadProjectText(Testing::WriteProjectValue(*f.project).dump(), provider);
    ASSERT_TRUE(loaded) << provider.Error();
    Stage* stage = loaded->stages[0];
    ASSERT_EQ(stage->layers.size(), 3u);
    // Writes the stage and checks both maps against the actual order of the layers: name to index,
    // and index back to name.
    const auto expectNumbered = [stage](const char* when) {
        SCOPED_TRACE(when);
        GeoJSONExportContext context;
        ordered_json document;
        GeoJSONWriter<Stage>{}.Write(*stage, document, &context);
        for (std::size_t i = 0; i < stage->layers.size(); ++i) {
            EXPECT_EQ(document["layerName"][stage->layers[i]->displayName()], i);
            EXPECT_EQ(document["layer"][std::to_string(i)]["name"],
                      stage->layers[i]->displayName());
        }
    };
    expectNumbered("read");
    // The command is carried out directly and not through the manager, so no flush can put the
    // indices right. It moves the third layer from place 2 to place 0.
    CommandLayerReorder(stage, stage->layers[2], 2, 0).redo();
    EXPECT_EQ(stage->layers[0]->displayName(), std::string("third"));
    expectNumbered("reordered");
}

// The exported text of every geometry kind, of every other feature kind, of kept properties that
// share keys with the editor's own, of texts that need escapes and of one that is not UTF-8, as
// is and converted into another system, byte for byte as the files written before the features
// went straight into the text.
TEST_F(GeoJSONTest, ExportedBytesMatchTheKeptFiles) {
    // The same one-row catalogue as in the test of the codes, so the bytes do not depend on the
    // full catalogue.
    static const char kCatalog[] = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                                   "10202,Food,Cafe,Bakery,10200,3,2,0\n";
    CategoryCatalog::Get().clear();
    CategoryCatalog::Get().loadResource(kCatalog, sizeof(kCatalog) - 1, ',', true);
    f.project->crs.crs = Coord::CRSRegistry::find("EPSG:4326");
    ASSERT_NE(f.project->crs.crs, nullptr);
    const double x = 127.0;
    const double z = -37.5;
    // Offsets from one base point keep the shapes close together in degrees, so that they can be
    // converted to Web Mercator too.
    auto at = [&](double dx, double dz) { return double3{x + dx, 0.0, z + dz}; };
    AddShape(f.layer, Shape::KindPoints, {{at(0.001, 0)}}, {}, "a \"quoted\"\tpoint\n");
    // A backslash and a control character need an escape in JSON, while a forward slash does not.
    AddShape(f.layer, Shape::KindPoints, {{at(0, 0), at(0.002, -0.003)}}, {}, "pts \\ / \x01");
    AddShape(f.layer, Shape::KindLines, {{at(0, 0), at(0.01, 0.0025)}}, {}, "\xea\xb0\x95 line");
    // The middle run has a single vertex and is no line by itself, though the runs round it are.
    GeometryItem* kept =
            AddShape(f.layer, Shape::KindLines,
                     {{at(0, 0), at(0.01, 0)}, {at(0, 0.01)}, {at(0.02, 0), at(0, 0)}});
    // "type" and "name" clash with the editor's keys. The numbers cover the largest unsigned
    // 64-bit value, a negative one and a very small double, each of which must keep its form.
    kept->featureProperties = R"({"height": 12.5, "type": "road", "tags": {"a": [1, 2.25, null,)"
                              R"( true, "x\u0001"]}, "name": "old", "empty": {}, "list": [],)"
                              R"( "big": 18446744073709551615, "neg": -7, "e": 1e-300})";
    // Drawn clockwise with a hole drawn counter-clockwise: both are turned round.
    GeometryItem* room =
            AddShape(f.layer, Shape::KindPolygons,
                     {{at(0, 0), at(0, -0.01), at(0.01, -0.01), at(0.01, 0)},
                      {at(0.002, -0.002), at(0.004, -0.002), at(0.004, -0.004), at(0.002, -0.004)},
                      {at(0.005, -0.005), at(0.006, -0.005)}},
                     {-1, 0, 0}, "room \xFF latin");
    // Kept properties that do not parse as JSON must not stop the export of the room.
    room->featureProperties = "not json";
    // The middle outer ring has just two corners, so the shape mixes polygons that can be written
    // with one that cannot.
    GeometryItem* rooms = AddShape(f.layer, Shape::KindPolygons,
                                   {{at(0, 0), at(0.01, 0), at(0.01, -0.01)},
                                    {at(0.1, 0), at(0.11, 0)},
                                    {at(0.2, 0), at(0.21, 0), at(0.21, -0.01), at(0.2, -0.01)}});
    // Two of the editor's keys hold values of other types here, followed by a key that is free.
    rooms->featureProperties = R"({"mid": "theirs", "order": [3], "zz": "last"})";
    AddShape(f.layer, Shape::KindPolygons, {{at(0, 0), at(1, 0)}}); // left out: no ring
    POIItem* poi = AddPOI(f.layer, "Bakery \"North\"", at(0.003, -0.003));
    poi->category = 10202;
    poi->geometry = room;
    // Through this link the room takes its codes from the POI's category.
    f.project->links.link(room, poi);
    auto* n1 = Add<GraphNodeItem>(f.layer);
    n1->setPosition(at(0.001, 0.001));
    auto* n2 = Add<GraphNodeItem>(f.layer);
    n2->setPosition(at(0.002, 0.004));
    n1->joints.emplace(n2, 2.5f);
    n1->geometry = room;
    auto* edge = Add<GraphEdgeItem>(f.layer);
    edge->from = n1;
    edge->to = n2;
    auto* annotation = Add<AnnotationItem>(f.layer);
    annotation->classId = "door \"A\"";

    struct Case {
        const char* file;
        const char* target; // null: as is
        // The identifier type varies as well, since serial numbers change both "mid" and the
        // references.
        std::int32_t identifiers;
    };
    const Case cases[] = {{"as-is", nullptr, kIdentifierId},
                          {"serial", nullptr, kIdentifierSerialNumber},
                          {"mercator", "EPSG:3857", kIdentifierId}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExportGeoJSONOptions options;
        // A null target means "as is", so the two options cannot disagree.
        options.asIs = c.target == nullptr;
        options.targetCRS = c.target != nullptr ? Coord::CRSRegistry::find(c.target) : nullptr;
        options.identifierType = c.identifiers;
        options.annotationPolygonType = kAnnotationBox;
        // The list holds the stage itself instead of its layers, so the items of the whole stage
        // go out.
        options.lists = {{f.stage}};
        const fs::path path = folder / (std::string(c.file) + ".geojson");
        Testing::TakeLogLines();
        ASSERT_TRUE(ExportGeoJSONToFile(path, options.lists[0], options));
        const auto lines = Testing::TakeLogLines();
        EXPECT_TRUE(Testing::AnyLineContains(lines, "left out : no ring"));
        EXPECT_TRUE(Testing::AnyLineContains(lines, "written with replacement characters"));
        const fs::path golden =
                fs::path(TESSARY_GEOJSON_GOLDEN_DIR) / (std::string(c.file) + ".geojson");
        const std::string text = ReadText(path);
        // ReadText gives an empty text for a file it cannot open. Without this check two missing
        // files would count as equal.
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(text == ReadText(golden)) << "differs from " << golden;
    }
    // The shared catalogue is emptied again, so the one row loaded here does not reach other
    // tests.
    CategoryCatalog::Get().clear();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
