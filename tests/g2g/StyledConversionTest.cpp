#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Core/LogCapture.h"
#include "FreshConverterConfig.h"
#include "GltfValidator.h"
#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/ConverterConfig.h"
#include "g2g/PolygonStyleDescriptor.h"

namespace {

using namespace g2g;
using Json = nlohmann::json;

Json StyledStage() {
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/g2g/styled-stage.geojson");
    return Json::parse(in);
}

/// Floor filled, corridor stroked, rooms walled, pillars raised.
GlbExportOptions EveryStyle() {
    GlbExportOptions options;
    options.layers = {{true, 0, -1, POLYGON_STYLE_FILL, {0.9f, 0.9f, 0.85f}},
                      {true, 1, -1, POLYGON_STYLE_STROKE, {0.2f, 0.6f, 0.9f}},
                      {true, 2, -1, POLYGON_STYLE_WALL, {0.8f, 0.4f, 0.2f}},
                      {true, 3, -1, POLYGON_STYLE_VOLUME, {0.3f, 0.8f, 0.3f}}};
    return options;
}

/// The JSON chunk of a GLB.
Json GlbJson(const std::string& bytes) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    return Json::parse(bytes.substr(20, length));
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StyledConversionTest : public test::FreshConverterConfig {
protected:
    /// Converts with the default layer sources into a fresh file, checks it with the validator
    /// and reads its JSON into gltf.
    void Convert(Json geojson, GlbExportOptions options, const std::string& name, Json& gltf) {
        const std::filesystem::path path = test::NewGlbPath(name);
        ASSERT_TRUE(ConvertGeojsonToGlbFile(std::move(geojson), options, path));
        gltf = GlbJson(ReadBytes(path));
        EXPECT_GLTF_VALID(path);
        if (!HasFailure()) {
            std::filesystem::remove(path);
        }
    }
};

TEST_F(StyledConversionTest, EveryStyleKindGivesAValidGlb) {
    Json gltf;
    Convert(StyledStage(), EveryStyle(), "every-style", gltf);
    ASSERT_EQ(gltf["nodes"].size(), 5u);
    const char* names[] = {"Floor_node", "Corridor_node", "Rooms_node", "Pillars_node"};
    const std::size_t primitives[] = {1, 2, 4, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const Json& node = gltf["nodes"][i + 1];
        EXPECT_EQ(node["name"], names[i]);
        const Json& mesh = gltf["meshes"][node["mesh"].get<std::size_t>()];
        EXPECT_EQ(mesh["primitives"].size(), primitives[i]);
        for (const Json& primitive : mesh["primitives"]) {
            EXPECT_EQ(primitive["mode"], 4);
        }
    }
    EXPECT_EQ(gltf["materials"].size(), 1u + 2 + 4 + 2);
    EXPECT_EQ(gltf["extensionsUsed"], Json::array({"KHR_materials_unlit"}));

    // The doors open the walls: without the graph nodes the walls have fewer sides.
    Json closed = StyledStage();
    Json kept = Json::array();
    for (const Json& feature : closed["features"]) {
        if (feature["properties"]["type"] != 2) {
            kept.push_back(feature);
        }
    }
    closed["features"] = kept;
    GetConverterConfig() = ConverterConfig();
    Json walls;
    Convert(std::move(closed), EveryStyle(), "closed-walls", walls);
    const auto sideCount = [](const Json& document) {
        const Json& sides = document["meshes"][document["nodes"][3]["mesh"].get<std::size_t>()]
                                    ["primitives"][2];
        return document["accessors"][sides["indices"].get<std::size_t>()]["count"].get<int>();
    };
    EXPECT_GT(sideCount(gltf), sideCount(walls));
}

// A coordinate no float can hold is refused by every style, and no file is left behind.
TEST_F(StyledConversionTest, CoordinatesBeyondSinglePrecisionAreRefusedByEveryStyle) {
    for (const PolygonStyleKind style :
         {POLYGON_STYLE_FILL, POLYGON_STYLE_STROKE, POLYGON_STYLE_WALL, POLYGON_STYLE_VOLUME}) {
        SCOPED_TRACE(int(style));
        Json geojson = StyledStage();
        ASSERT_EQ(geojson["features"][0]["properties"]["uuid"], "floor");
        geojson["features"][0]["geometry"]["coordinates"][0][1][0] = 1e39;
        // Only the floor's layer gets a style, so nothing but that style meets the number.
        GlbExportOptions options;
        options.layers = {{true, 0, -1, style, {0.9f, 0.9f, 0.85f}}};
        const std::filesystem::path path = test::NewGlbPath("beyond-float");
        TarnTest::LogCapture log;
        EXPECT_FALSE(ConvertGeojsonToGlbFile(std::move(geojson), options, path));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(log.contains("ConvertGeojsonToGlb() -> conversion failed : ")) << log.all();
        GetConverterConfig() = ConverterConfig();
    }
}

// A layer number no integer holds (its conversion was undefined) fails the conversion with the
// reason; a fraction is cut toward zero as before.
TEST_F(StyledConversionTest, LayerNumbersBeyondTheIntegersAreRefused) {
    for (const double layer : {1e300, -3e9}) {
        SCOPED_TRACE(layer);
        Json geojson = StyledStage();
        geojson["features"][0]["properties"]["layer"] = layer;
        const std::filesystem::path path = test::NewGlbPath("layer-beyond-int");
        GlbExportOptions options = EveryStyle();
        TarnTest::LogCapture log;
        EXPECT_FALSE(ConvertGeojsonToGlbFile(std::move(geojson), options, path));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(log.contains("an integer is out of range")) << log.all();
    }
    Json geojson = StyledStage();
    geojson["features"][0]["properties"]["layer"] = 0.5;
    Json gltf;
    Convert(std::move(geojson), EveryStyle(), "layer-fraction", gltf);
    EXPECT_FALSE(HasFailure());
}

TEST_F(StyledConversionTest, PerItemModeAndLitMaterialsStayValid) {
    GetConverterConfig().aggregateStyles = false;
    GetConverterConfig().unlit = false;
    Json gltf;
    Convert(StyledStage(), EveryStyle(), "per-item-lit", gltf);
    // One node per polygon: floor, corridor, three room polygons, two pillars.
    EXPECT_EQ(gltf["nodes"].size(), 1u + 7);
    EXPECT_EQ(gltf["nodes"][3]["name"], "Rooms_room-west_node");
    EXPECT_FALSE(gltf.contains("extensionsUsed"));
    for (const Json& material : gltf["materials"]) {
        EXPECT_FALSE(material.contains("extensions"));
    }
}

// A layer index is any integer the file gives: a table naming layer 2,000,000,000 converts what it
// holds (once as large as the largest index, and so out of memory) and the named layers keep their
// nodes, in both modes.
TEST_F(StyledConversionTest, AHugeLayerIndexConvertsOnlyTheLayersInUse) {
    for (const bool aggregate : {true, false}) {
        SCOPED_TRACE(aggregate);
        GetConverterConfig().aggregateStyles = aggregate;
        Json stage = StyledStage();
        stage["layerName"]["Far"] = 2000000000;
        GlbExportOptions options = EveryStyle();
        Json gltf;
        Convert(stage, options, aggregate ? "huge-layer-aggregated" : "huge-layer-per-item", gltf);
        Json reference;
        Convert(StyledStage(), EveryStyle(), "huge-layer-reference", reference);
        EXPECT_EQ(gltf["nodes"], reference["nodes"]);
    }
}

} // namespace
