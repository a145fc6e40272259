/*
 * Tests the way from a GeoJSON stage to a GLB: building the glTF document, writing it into the
 * binary container, and converting whole files. Stages come from a GeoJSON file on disk or are put
 * together by small helpers, and the written bytes are cut back into header, JSON and binary chunk
 * so that the tests compare plain values. The tests steer the converter through the object behind
 * GetConverterConfig, which a conversion also fills. The end-to-end tests cover failures too,
 * which must leave an existing file as it was.
 */
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FanMeshSource.h"
#include "FreshConverterConfig.h"
#include "GltfValidator.h"
#include "g2g/BuildGltfDocument.h"
#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/WriteGlb.h"

namespace {

using namespace g2g;
using g2g::test::FanLayers;

// One GLB taken apart. The lengths are kept as the bytes state them, apart from the strings, so a
// test can hold a stated length against the real one.
struct Glb {
    std::uint32_t header[3]{};
    std::uint32_t jsonLength = 0;
    std::uint32_t jsonType = 0;
    std::string jsonText;
    std::uint32_t binLength = 0;
    std::uint32_t binType = 0;
    std::string bin;
    Json json;
};

// Copies the four bytes instead of casting the pointer, because the position need not be aligned.
// The bytes are taken in the host's order, which matches GLB on a little-endian machine. The
// caller makes sure that at + 4 lies within the string.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

Glb ParseGlb(const std::string& bytes) {
    Glb glb;
    // 28 bytes is the smallest GLB with both chunks: a 12-byte header and two chunk heads of 8
    // bytes each. Anything shorter fails the test and gives a default Glb, so the reads below do
    // not start on too few bytes.
    if (bytes.size() < 28) {
        ADD_FAILURE() << "a GLB of " << bytes.size() << " bytes";
        return glb;
    }
    for (int i = 0; i < 3; ++i) {
        glb.header[i] = U32(bytes, 4 * i);
    }
    glb.jsonLength = U32(bytes, 12);
    glb.jsonType = U32(bytes, 16);
    glb.jsonText = bytes.substr(20, glb.jsonLength);
    // The second chunk head starts right behind the JSON text, so its place depends on the stated
    // JSON length. With 16 bytes of JSON the length is read at 36, the type at 40, and the data
    // starts at 44.
    glb.binLength = U32(bytes, 20 + glb.jsonLength);
    glb.binType = U32(bytes, 24 + glb.jsonLength);
    // Takes everything up to the end, not binLength bytes, so a comparison of the two also shows
    // stray bytes behind the chunk.
    glb.bin = bytes.substr(28 + glb.jsonLength);
    glb.json = Json::parse(glb.jsonText);
    return glb;
}

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives an
// empty string, which ParseGlb then reports.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json Stage() {
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/g2g/stage.geojson");
    return Json::parse(in);
}

// Coordinates of a GeoJSON polygon: a list with one ring, a square from (x, y) whose fifth point
// repeats the first to close it.
Json Polygon(double x, double y, double size) {
    return {{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}};
}

// For a "MultiPolygon" the coordinates must be a list of Polygon results, one level deeper than
// for the default type.
Json Room(int layer, const std::string& uuid, Json coordinates, const char* type = "Polygon") {
    return {{"type", "Feature"},
            {"properties", {{"type", 0}, {"layer", layer}, {"uuid", uuid}}},
            {"geometry", {{"type", type}, {"coordinates", std::move(coordinates)}}}};
}

class GltfDocumentTest : public test::FreshConverterConfig {};

TEST_F(GltfDocumentTest, AnEmptyStageGivesTheSkeleton) {
    const Geojson::Document collection(
            Json{{"features", Json::array()}, {"layerName", Json::object()}});
    GltfDocument skeleton;
    WriteDocumentSkeleton(skeleton);
    BuildSceneNodes(skeleton, collection, FanLayers({0}));
    // Comparing the dumped text pins the key order and the number types as well: the fixed matrix
    // entries print as integers, the translation as reals. With no items the centre is the origin,
    // and its negated y must still print as 0.0, not -0.0.
    EXPECT_EQ(
            skeleton.gltf.dump(),
            R"({"accessors":[],"asset":{"generator":"di2rera","version":"2.0"},"bufferViews":[],"buffers":[{"byteLength":0}],)"
            R"("extensionsRequired":["KHR_materials_unlit"],"extensionsUsed":["KHR_materials_unlit"],"meshes":[],)"
            R"("nodes":[{"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0.0,0.0,0.0,1],"name":"Geometry"}],"scene":0,"scenes":[{"nodes":[0]}]})");
    // The finished document drops what glTF does not allow empty.
    const GltfDocument document = BuildGltfDocument(collection, FanLayers({0}));
    EXPECT_EQ(
            document.gltf.dump(),
            R"({"asset":{"generator":"di2rera","version":"2.0"},)"
            R"("extensionsRequired":["KHR_materials_unlit"],"extensionsUsed":["KHR_materials_unlit"],)"
            R"("nodes":[{"matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0.0,0.0,0.0,1],"name":"Geometry"}],"scene":0,"scenes":[{"nodes":[0]}]})");
    EXPECT_TRUE(document.buffer.empty());

    // With unlit off, both extension lists must be missing altogether, not present and empty. The
    // call also leaves out the mesh source argument.
    GetConverterConfig().unlit = false;
    const GltfDocument lit = BuildGltfDocument(collection);
    EXPECT_FALSE(lit.gltf.contains("extensionsRequired"));
    EXPECT_FALSE(lit.gltf.contains("extensionsUsed"));

    // No "layerName" table: a clear error rather than a document.
    const Geojson::Document unnamed(Json{{"features", Json::array()}});
    EXPECT_THROW(BuildGltfDocument(unnamed), std::length_error);
}

TEST_F(GltfDocumentTest, TheRootMatrixPutsTheCentreBack) {
    // The matrix is stored column by column, so the translation sits in entries 12 to 14. By
    // default map x goes to X and map y to -Z: (10, 20) becomes (10, 0, -20).
    EXPECT_EQ(BuildRootMatrix(10, 20).dump(), "[1,0,0,0,0,1,0,0,0,0,1,0,10.0,0.0,-20.0,1]");
    // The six numbers are read as three pairs, one for each output axis, holding the factors of
    // map x and map y. For (3, 4) that gives 0.5 * 3 = 1.5, 1 * 4 = 4 and 0.1 * 3 = 0.3, the last
    // with the rounding of a float.
    GetConverterConfig().transform = {0.5f, 0, 0, 1, 0.1f, 0};
    EXPECT_EQ(BuildRootMatrix(3, 4),
              Json::parse("[1,0,0,0,0,1,0,0,0,0,1,0,1.5,4.0,0.30000001192092896,1]"));
    // The first two triples are the images of the map's x and y axes, (0.5, 0, 0.1) and (0, 1, 0),
    // so the pairs of the transform appear here transposed.
    EXPECT_EQ(MakeStyleBasis(), (std::array<float, 9>{0.5f, 0, 0.1f, 0, 1, 0, 0, 1, 0}));
}

TEST_F(GltfDocumentTest, OneNodePerStyledLayerInLayerOrder) {
    // The names are out of order and leave layer 1 unnamed. The highest named layer, 3, sets the
    // range: layers 0 to 3 are asked for a source, and items outside it are dropped.
    Json root = {{"layerName", {{"Top", 3}, {"Base", 0}, {"Mid", 2}}},
                 {"features",
                  {Room(3, "a", Polygon(0, 0, 1)), Room(0, "b", Polygon(10, 10, 2)),
                   Room(1, "c", Polygon(5, 5, 1)), Room(-1, "d", Polygon(50, 50, 1)),
                   Room(4, "e", Polygon(60, 60, 1)), Room(0, "f", Polygon(20, 0, 1))}}};
    const Geojson::Document collection(std::move(root));
    // One counter for each of the layers 0 to 3. The lambda indexes it with the layer number
    // unchecked, so a higher named layer needs a longer array.
    int added[4] = {};
    const GltfDocument document =
            BuildGltfDocument(collection, [&](GltfDocument& target, const Geojson::Document&,
                                              std::int32_t layer, bool aggregate) {
                EXPECT_TRUE(aggregate);
                struct Counting : test::FanMeshSource {
                    Counting(GltfModifier m, int& n) : FanMeshSource(m, {1, 1, 1, 1}), count(n) {}
                    // Counts the polygon and still passes it on, because the node and mesh checks
                    // below need real meshes.
                    void add(const Geojson::Polygon& p) override {
                        ++count;
                        FanMeshSource::add(p);
                    }
                    int& count;
                };
                // A null source means that the layer gets neither mesh nor node, so mesh numbers
                // close up: layer 3 ends with mesh 2.
                return layer == 2 ? nullptr
                                  : std::make_unique<Counting>(GltfModifier(target), added[layer]);
            });
    // Items of layers -1 and 4 reach no source; layer 2 has none.
    EXPECT_EQ(added[0], 2);
    EXPECT_EQ(added[1], 1);
    EXPECT_EQ(added[3], 1);
    const Json& nodes = document.gltf["nodes"];
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]["children"], Json::parse("[1,2,3]"));
    EXPECT_EQ(nodes[1].dump(), R"({"mesh":0,"name":"Base_node"})");
    EXPECT_EQ(nodes[2].dump(), R"({"mesh":1,"name":"_node"})"); // layer 1 has no name
    EXPECT_EQ(nodes[3].dump(), R"({"mesh":2,"name":"Top_node"})");
    EXPECT_EQ(document.gltf["meshes"].size(), 3u);
    EXPECT_EQ(document.gltf["buffers"][0]["byteLength"], document.buffer.size());
    // Checks the order of the keys in the written text: children, matrix, name.
    const std::string root0 = nodes[0].dump();
    EXPECT_LT(root0.find("children"), root0.find("matrix"));
    EXPECT_LT(root0.find("matrix"), root0.find("name"));
}

TEST_F(GltfDocumentTest, PerItemModeGivesEveryPolygonItsMeshAndNode) {
    // Without aggregation each polygon of the one item becomes a mesh of its own. The node name
    // joins layer name and item uuid, so the three nodes share one name and differ only in their
    // mesh index.
    GetConverterConfig().aggregateStyles = false;
    Json root = {{"layerName", {{"Rooms", 0}}},
                 {"features",
                  {Room(0, "trio", {Polygon(0, 0, 1), Polygon(2, 0, 1), Polygon(4, 0, 1)},
                        "MultiPolygon")}}};
    const Geojson::Document collection(std::move(root));
    const GltfDocument document = BuildGltfDocument(collection, FanLayers({0}));
    const Json& nodes = document.gltf["nodes"];
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]["children"], Json::parse("[1,2,3]"));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(nodes[i]["name"], "Rooms_trio_node");
        EXPECT_EQ(nodes[i]["mesh"], i - 1);
    }
    EXPECT_EQ(document.gltf["meshes"].size(), 3u);
}

TEST_F(GltfDocumentTest, TheGlbWriterPadsAndPatchesItsLengths) {
    // The JSON text of {"k":"..."} is 8 bytes plus the value: lengths 4k to 4k+3 get 0, 3, 2, 1 blanks.
    for (int extra = 0; extra < 4; ++extra) {
        SCOPED_TRACE(extra);
        GltfDocument document;
        // Four to seven letters give JSON texts of 12 to 15 bytes. The first needs no padding and
        // the others grow to 16, hence the 12 or 12 + 4 expected below.
        document.gltf["k"] = std::string(4 + extra, 'v');
        std::ostringstream out(std::ios::binary);
        WriteGlb(out, document);
        const std::string bytes = out.str();
        const Glb glb = ParseGlb(bytes);
        EXPECT_EQ(glb.header[0], 0x46546C67u);
        EXPECT_EQ(glb.header[1], 2u);
        EXPECT_EQ(glb.header[2], bytes.size());
        EXPECT_EQ(glb.jsonLength, 12u + (extra == 0 ? 0 : 4));
        EXPECT_EQ(glb.jsonType, 0x4E4F534Au);
        // What follows the bare text must be blanks only: 3, 2 and 1 of them for 13, 14 and 15
        // bytes. Blanks keep the chunk parseable as JSON.
        EXPECT_EQ(glb.jsonText.substr(12 + extra), std::string(glb.jsonLength - 12 - extra, ' '));
        EXPECT_EQ(glb.binLength, 0u); // the BIN chunk is written also when empty
        EXPECT_EQ(glb.binType, 0x004E4942u);
        EXPECT_EQ(bytes.size(), 28u + glb.jsonLength);
    }

    // A GLB written behind other data is still whole.
    GltfDocument document;
    document.gltf["asset"]["version"] = "2.0";
    document.buffer = {1, 2, 3, 4};
    std::ostringstream out(std::ios::binary);
    // Eight bytes in front, matching the substr below. Lengths patched at positions counted from
    // the start of the stream would land in this prefix, and a total taken from the stream
    // position would be 8 too large.
    out << "prefix..";
    WriteGlb(out, document);
    const Glb glb = ParseGlb(out.str().substr(8));
    EXPECT_EQ(glb.header[2], out.str().size() - 8);
    EXPECT_EQ(glb.binLength, 4u);
    EXPECT_EQ(glb.bin, std::string("\x01\x02\x03\x04", 4));

    // Text that is not UTF-8 fails before anything is written.
    document.gltf["asset"]["generator"] = "\xff";
    std::ostringstream bad(std::ios::binary);
    EXPECT_THROW(WriteGlb(bad, document), Json::type_error);
    // An empty stream shows that the JSON text is made before the first byte goes out.
    EXPECT_TRUE(bad.str().empty());
}

TEST_F(GltfDocumentTest, AStageConvertsToAValidGlb) {
    const std::filesystem::path path = test::NewGlbPath("stage");
    GlbExportOptions options;
    options.layers = {{true, 0, -1, 1, {0.8f, 0.8f, 0.8f}},
                      {true, 1, -1, 1, {0.2f, 0.5f, 0.9f}},
                      {true, 2, -1, 3, {0.3f, 0.3f, 0.3f}},
                      {false, 3, -1, 1, {1, 0, 0}}};
    // Only layers 0 to 2 get a mesh source, so three nodes join the root, while the style table
    // checked below has an entry for all four layers, the one flagged false included.
    ASSERT_TRUE(ConvertGeojsonToGlbFile(Stage(), options, path, FanLayers({0, 1, 2})));
    // The name with the .partial suffix must not be left behind after a success; the failure test
    // below checks the same.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));

    // The stage is wider (30 m) than tall (12 m): the light comes along the image of the map's y axis.
    EXPECT_EQ(options.lightDir, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(GetConverterConfig().styleTable.size(), 4u);
    EXPECT_EQ(GetConverterConfig().styleTable[2].kind, POLYGON_STYLE_WALL);

    const std::string bytes = ReadFile(path);
    const Glb glb = ParseGlb(bytes);
    EXPECT_EQ(glb.header[2], bytes.size());
    EXPECT_EQ(glb.binLength, glb.bin.size());
    const Json& gltf = glb.json;
    EXPECT_EQ(gltf["asset"]["generator"], "di2rera");
    EXPECT_EQ(gltf["buffers"][0]["byteLength"], glb.binLength);
    // The root puts the recentred stage back at its centre (1015, 2006), with y to -Z.
    EXPECT_EQ(gltf["nodes"][0]["matrix"],
              Json::parse("[1,0,0,0,0,1,0,0,0,0,1,0,1015.0,0.0,-2006.0,1]"));
    ASSERT_EQ(gltf["nodes"].size(), 4u);
    EXPECT_EQ(gltf["nodes"][1]["name"], "Floor_node");
    EXPECT_EQ(gltf["nodes"][2]["name"], "Rooms_node");
    EXPECT_EQ(gltf["nodes"][3]["name"], "Walls_node");
    EXPECT_EQ(gltf["meshes"].size(), 3u);
    EXPECT_EQ(gltf["materials"].size(), 3u);
    // Six accessors and six views for three meshes, two of each per mesh.
    EXPECT_EQ(gltf["accessors"].size(), 6u);
    EXPECT_EQ(gltf["bufferViews"].size(), 6u);
    // Rooms: the hall and the two parts of the pair, four corners each.
    const Json& rooms =
            gltf["accessors"]
                [gltf["meshes"][1]["primitives"][0]["attributes"]["POSITION"].get<int>()];
    EXPECT_EQ(rooms["count"], 12);
    // Positions are relative to the centre, with z the negated map y. So -14 is map x 1001, and
    // the smallest z, -5, belongs to the largest map y, 2011.
    EXPECT_EQ(rooms["min"], Json::parse("[-14.0,0.0,-5.0]"));

    // The macro ends the test as skipped when node is absent, so checks that must run everywhere
    // belong above it.
    EXPECT_GLTF_VALID(path);
    // Any earlier failed expectation in this test keeps the file as well, not only a failed
    // validation.
    if (!HasFailure()) {
        std::filesystem::remove(path);
    }
}

TEST_F(GltfDocumentTest, TheLightComesAlongTheLongerSideOfTheStage) {
    struct Case {
        const char* label;
        Json features;
        std::array<float, 3> lightDir;
    };
    // Two unit squares 4 apart make a box of 5 x 1 or 1 x 5. Only a box strictly wider than tall
    // gives the y axis image (0, 0, -1); equal sides and a missing box fall back to (1, 0, 0).
    const Case cases[] = {
            {"wider than tall",
             {Room(0, "a", Polygon(0, 0, 1)), Room(0, "b", Polygon(4, 0, 1))},
             {0, 0, -1}},
            {"taller than wide",
             {Room(0, "a", Polygon(0, 0, 1)), Room(0, "b", Polygon(0, 4, 1))},
             {1, 0, 0}},
            {"square: the first column", {Room(0, "a", Polygon(0, 0, 3))}, {1, 0, 0}},
            {"no box: the first column", Json::array(), {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GlbExportOptions options;
        // A value that no case expects, so a match proves that the conversion set the direction.
        options.lightDir = {9, 9, 9};
        std::ostringstream out(std::ios::binary);
        EXPECT_TRUE(ConvertGeojsonToGlb(Json{{"layerName", {{"A", 0}}}, {"features", c.features}},
                                        options, out));
        EXPECT_EQ(options.lightDir, c.lightDir);
    }
}

TEST_F(GltfDocumentTest, AnEmptyConversionIsStillValid) {
    const std::filesystem::path path = test::NewGlbPath("unstyled");
    GlbExportOptions options;
    // The stage has items but no mesh source is passed, so only the root node remains. That
    // document must still satisfy the validator.
    ASSERT_TRUE(ConvertGeojsonToGlbFile(Stage(), options, path));
    const Glb glb = ParseGlb(ReadFile(path));
    EXPECT_EQ(glb.json["nodes"].size(), 1u);
    EXPECT_GLTF_VALID(path);
    if (!HasFailure()) {
        std::filesystem::remove(path);
    }
}

TEST_F(GltfDocumentTest, AFailedConversionKeepsThePreviousFile) {
    const std::filesystem::path path = test::NewGlbPath("kept");
    // The file must exist beforehand, since the test is about what a failed conversion does to it.
    std::ofstream(path) << "previous export";
    struct Case {
        const char* label;
        Json geojson;
    };
    Json withoutNames = Stage();
    withoutNames.erase("layerName");
    Json malformed = Stage();
    malformed["features"][1]["properties"].erase("uuid");
    Json badText = Stage();
    badText["layerName"] = {{"\xff", 0}};
    // The cases break at different points: the missing table when the document is built, the item
    // without uuid when the stage is read, and the bad name when the JSON is turned into text.
    const Case cases[] = {{"no layerName", withoutNames},
                          {"malformed item", malformed},
                          {"text not UTF-8", badText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GlbExportOptions options;
        // The cases are const and the conversion takes its input by move, so each run gets a copy.
        Json geojson = c.geojson;
        // Errors thrown inside, such as the one for a missing layerName, come back as false. Layer
        // 0 needs a source here, so that the bad name reaches a node name.
        EXPECT_FALSE(ConvertGeojsonToGlbFile(std::move(geojson), options, path, FanLayers({0, 1})));
        EXPECT_EQ(ReadFile(path), "previous export");
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
    }
    // A stream that cannot be written is a failed conversion too.
    std::ofstream closed;
    GlbExportOptions options;
    // The stream was never opened, so every write to it fails. The input itself is fine, which
    // leaves the stream as the only cause.
    EXPECT_FALSE(ConvertGeojsonToGlb(Stage(), options, closed));
    std::filesystem::remove(path);
}

} // namespace
