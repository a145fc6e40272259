/*
 * Runs the flat conversion on small GeoJSON collections built in memory and inspects the resulting
 * glTF JSON. Helpers make one feature of each kind, Collection wraps them with a layer name table,
 * and Flat converts the result while capturing standard error, so both the document and the
 * warnings can be checked. The last test converts a stage from the test data, writes it as a GLB
 * file and passes that to the validator.
 */
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FreshConverterConfig.h"
#include "GltfValidator.h"
#include "g2g/ConvertFeatureCollectionFlat.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/WriteGlb.h"

namespace {

using namespace g2g;
using Json = nlohmann::json;
using GltfComponent::FloatJson;

Json FlatFeature(Json properties, Json geometry) {
    return {{"type", "Feature"},
            {"properties", std::move(properties)},
            {"geometry", std::move(geometry)}};
}

Json RoomFeature(int layer, const std::string& uuid, double x) {
    return FlatFeature({{"type", 0}, {"layer", layer}, {"mid", 7}, {"uuid", uuid}},
                       {{"type", "Polygon"},
                        {"coordinates", {{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}}}});
}

Json Poi(const std::string& name, double x, double y) {
    return FlatFeature({{"type", 1}, {"layer", 0}, {"uuid", name}, {"name_full", name}},
                       {{"type", "Point"}, {"coordinates", {x, y}}});
}

Json GraphNode(const std::string& uuid, double x, double y) {
    // This "geometry" is a property of its own, separate from the feature's geometry beside it.
    return FlatFeature({{"type", 2}, {"mid", 1}, {"uuid", uuid}, {"geometry", ""}},
                       {{"type", "Point"}, {"coordinates", {x, y}}});
}

Json GraphEdge(const std::string& from, const std::string& to) {
    // The line has no coordinates; its ends are found by looking up the two uuids among the graph
    // nodes.
    return FlatFeature({{"type", 3}, {"uuid", from + to}, {"from", from}, {"to", to}},
                       {{"type", "LineString"}, {"coordinates", Json::array()}});
}

Json Collection(Json features, Json layerNames = {{"A", 0}, {"B", 1}, {"C", 2}}) {
    Json root = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    // Passing null leaves the table out altogether, which is a different case from an empty table.
    if (!layerNames.is_null()) {
        root["layerName"] = std::move(layerNames);
    }
    return root;
}

/// Runs the flat conversion and returns what it wrote to standard error.
std::string Flat(GltfDocument& document, Json root) {
    const Geojson::Document collection(std::move(root));
    std::ostringstream errors;
    // Standard error has to be restored on both ways out, because the buffer it points to is a
    // local object that ends with this function.
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    try {
        ConvertFeatureCollectionFlat(document, collection);
    } catch (...) {
        std::cerr.rdbuf(saved);
        throw;
    }
    std::cerr.rdbuf(saved);
    return errors.str();
}

class FlatConversionTest : public test::FreshConverterConfig {};

TEST_F(FlatConversionTest, OnlyPois) {
    GltfDocument document;
    Flat(document, Collection({Poi("Desk", 0, 0), Poi("Door", 2, 0), Poi("Lift", 4, 0)}));
    const Json& nodes = document.gltf["nodes"];
    // Four group nodes come first, so the three POIs are nodes 4 to 6 and children of group 1. The
    // other groups must have no "children" key at all, since glTF does not allow an empty list
    // there.
    ASSERT_EQ(nodes.size(), 4u + 3);
    EXPECT_FALSE(nodes[0].contains("children"));
    EXPECT_EQ(nodes[1]["children"], Json::parse("[4,5,6]"));
    EXPECT_FALSE(nodes[2].contains("children"));
    EXPECT_FALSE(nodes[3].contains("children"));
    EXPECT_EQ(nodes[5]["name"], "Door");
    // Positions, the shared index accessor and one single index per POI.
    const Json& accessors = document.gltf["accessors"];
    // Accessor 3 belongs to the second POI: its offset of 4 skips one index of four bytes, and the
    // second mesh refers to it.
    ASSERT_EQ(accessors.size(), 2u + 3);
    EXPECT_EQ(accessors[3]["byteOffset"], 4);
    EXPECT_EQ(accessors[3]["count"], 1);
    const Json& primitive = document.gltf["meshes"][1]["primitives"][0];
    EXPECT_EQ(primitive["indices"], 3);
    EXPECT_EQ(primitive["mode"], 0);
    EXPECT_EQ(primitive["material"], 0);
    // POIs lie 6 layer distances up.
    EXPECT_EQ(accessors[0]["min"][1], FloatJson(6.0f * 0.001f));
}

TEST_F(FlatConversionTest, LayerMaterialColours) {
    GltfDocument grey;
    GetConverterConfig().colorize = false;
    Flat(grey,
         Collection({RoomFeature(2, "c", 4), RoomFeature(0, "a", 0), RoomFeature(1, "b", 2)}));
    // Two materials come before those of the layers. The rooms were given in the order 2, 0, 1,
    // but the layer materials follow the layer index, so the first is that of layer 0.
    const Json& materials = grey.gltf["materials"];
    ASSERT_EQ(materials.size(), 5u);
    EXPECT_EQ(materials[2]["name"], "mat_A");
    // Greys start at 0.2 and rise by 0.7 divided by the number of layers: 0.2, about 0.433 and
    // about 0.667 for three.
    const float greys[] = {0.2f, 0.7f / 3 + 0.2f, 1.4f / 3 + 0.2f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(materials[2 + i]["pbrMetallicRoughness"]["baseColorFactor"][0].get<double>(),
                    greys[i], 1e-6);
    }
    EXPECT_EQ(materials[2]["pbrMetallicRoughness"]["baseColorFactor"][3],
              FloatJson(1.0f)); // no alpha without colour

    // Brings colour back, which the first half of the test had switched off.
    GetConverterConfig() = ConverterConfig();
    Json features = Json::array();
    Json names = Json::object();
    for (int layer = 0; layer < 17; ++layer) {
        features.push_back(RoomFeature(layer, "r" + std::to_string(layer), 2.0 * layer));
        // The JSON library sorts object keys as text, putting L10 before L2. The room looked up
        // below shows that node order does not follow that.
        names["L" + std::to_string(layer)] = layer;
    }
    GltfDocument colourful;
    Flat(colourful, Collection(features, names));
    const Json& palette = colourful.gltf["materials"];
    ASSERT_EQ(palette.size(), 19u);
    EXPECT_EQ(palette[2]["pbrMetallicRoughness"]["baseColorFactor"],
              Json::array({FloatJson(1.0f), FloatJson(229.0f / 255), FloatJson(146.0f / 255),
                           FloatJson(0.75f)}));
    EXPECT_EQ(palette[18]["pbrMetallicRoughness"]["baseColorFactor"][1], FloatJson(1.0f));
    EXPECT_EQ(LayerPaletteColor(18), (std::array<float, 3>{1, 1, 1}));
    // Rooms of layer k lie k layer distances up, named after their layer and uuid.
    const Json& room = colourful.gltf["nodes"][4 + 17 + 3];
    EXPECT_EQ(room["name"], "L3_r3");
}

TEST_F(FlatConversionTest, MalformedFeaturesAreSkipped) {
    GltfDocument document;
    // The faults in turn: no type, no geometry, a polygon without rings, a POI without name_full,
    // a graph node without mid, an unknown type, and an edge to a node that does not exist. Two
    // sound nodes with one sound edge show that the conversion carries on.
    const std::string errors = Flat(
            document,
            Collection({FlatFeature({{"layer", 0}}, nullptr),
                        FlatFeature({{"type", 0}, {"layer", 0}, {"uuid", "x"}}, nullptr),
                        FlatFeature({{"type", 0}, {"layer", 0}, {"uuid", "e"}},
                                    {{"type", "Polygon"}, {"coordinates", Json::array()}}),
                        FlatFeature({{"type", 1}, {"layer", 0}, {"uuid", "p"}},
                                    {{"type", "Point"}, {"coordinates", {0, 0}}}),
                        FlatFeature({{"type", 2}, {"uuid", "n"}, {"geometry", ""}},
                                    {{"type", "Point"}, {"coordinates", {0, 0}}}),
                        FlatFeature({{"type", 9}}, nullptr), GraphNode("a", 0, 0),
                        GraphNode("b", 1, 0), GraphEdge("a", "b"), GraphEdge("a", "nowhere")}));
    for (const char* line :
         {"\x1b[1;34mWarning: \x1b[0mFeature is not an TESSARY_GEOJSON_ITEM, not added to .glb\n",
          "\x1b[1;31mError: \x1b[0mFailed to fetch GEOJSON_ITEM_GEOMETRY: null element\n",
          "\x1b[1;34mWarning: \x1b[0mEmpty polygon. Skipping this geometry\n",
          "\x1b[1;31mError: \x1b[0mFailed to fetch GEOJSON_ITEM_POI: null element\n",
          "\x1b[1;31mError: \x1b[0mFailed to fetch GEOJSON_ITEM_GNODE: null element\n",
          "\x1b[1;34mWarning: \x1b[0mUnknown GEOJSON_ITEM type = 9\n",
          "nowhere names no graph node"}) {
        // Searching for each message leaves their order and any further output open.
        EXPECT_NE(errors.find(line), std::string::npos) << line;
    }
    // The edge to a missing node is left out, never joined to node 0.
    const Json& edges = document.gltf["meshes"][1];
    EXPECT_EQ(edges["name"], "GraphEdge_Mesh");
    // Two indices are one line segment, from a to b. Had the edge to the missing node been kept,
    // there would be four.
    EXPECT_EQ(document.gltf["accessors"][edges["primitives"][0]["indices"].get<std::size_t>()]
                           ["count"],
              2);
    EXPECT_EQ(edges["primitives"][0]["mode"], 1);

    // Without a name table every layer is "(Unknown)".
    GltfDocument unnamed;
    EXPECT_NE(Flat(unnamed, Collection({RoomFeature(0, "a", 0)}, nullptr)).find("No name table"),
              std::string::npos);
    EXPECT_EQ(unnamed.gltf["nodes"][4]["name"], "(Unknown)");
    // A root that is no FeatureCollection leaves the document untouched.
    GltfDocument untouched;
    Flat(untouched, Json{{"type", "Feature"}});
    // A new document's JSON is null, so the conversion must have returned before writing even the
    // group nodes.
    EXPECT_TRUE(untouched.gltf.is_null());
    // A uuid that is not text ends the conversion with the JSON library's error.
    GltfDocument failed;
    Json bad = Collection({RoomFeature(0, "a", 0)});
    bad["features"][0]["properties"]["uuid"] = 5;
    // Flat catches this error just to restore standard error and throws it on, so it still arrives
    // here.
    EXPECT_THROW(Flat(failed, bad), Json::type_error);
}

TEST_F(FlatConversionTest, AStageConvertsToAValidGlb) {
    // If the file cannot be opened, parsing the empty input throws and the test fails there.
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/g2g/styled-stage.geojson");
    GltfDocument document;
    Flat(document, Json::parse(in));
    const Json& gltf = document.gltf;
    EXPECT_EQ(gltf["nodes"][0]["children"].size(), 4u);     // four layers
    EXPECT_EQ(gltf["nodes"][4 + 2]["children"].size(), 3u); // the rooms layer: three polygons
    EXPECT_EQ(gltf["scenes"][0]["nodes"], Json::parse("[0,1,2,3]"));
    // The length declared in the JSON must match the bytes gathered, or readers of the GLB would
    // reject or misread its binary part.
    EXPECT_EQ(gltf["buffers"][0]["byteLength"], document.buffer.size());
    const std::filesystem::path path = test::NewGlbPath("flat");
    {
        // The inner block closes the stream, so the file is complete before the validator opens
        // it. Binary mode prevents newline translation on platforms that do it.
        std::ofstream out(path, std::ios::binary);
        WriteGlb(out, document);
    }
    EXPECT_GLTF_VALID(path);
    // After any failed check the GLB stays on disk, where it can be examined.
    if (!HasFailure()) {
        std::filesystem::remove(path);
    }
}

} // namespace
