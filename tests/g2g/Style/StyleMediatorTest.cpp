/*
 * Feeds polygons through the two mediators that turn a style's records into glTF JSON and binary
 * data, then reads the finished document back. The aggregate collects polygons with add() and
 * writes them as one mesh on emitAll(), which means shifting each polygon's indices past the
 * vertices already gathered. The plain mediator writes one mesh per emit() call and reuses its
 * materials. Both return the index of the new mesh, or -1 when there is nothing to write, and both
 * write through a GltfModifier into the document given to it.
 */
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "FreshConverterConfig.h"
#include "GeometryFixtures.h"
#include "g2g/ConverterConfig.h"
#include "g2g/ConverterLog.h"
#include "g2g/GltfDocument.h"
#include "g2g/Style/PolygonStyleMediatorAggregate.h"
#include "g2g/Style/PolygonVolume.h"
#include "g2g/Style/PolygonWall.h"

namespace {

using namespace g2g;
using namespace g2g::Style;
using test::Square;

constexpr Basis kMediatorBasis{1, 0, 0, 0, 0, -1, 0, 1, 0};

// Builds a ready style of any kind. The if constexpr branches drop the setters that S does not
// have, which would otherwise fail to compile. std::is_base_of_v also holds for S itself, so
// PolygonStroke takes the first branch; width matters only there.
template <typename S> std::unique_ptr<S> Made(float width = 0.5f) {
    auto style = std::make_unique<S>();
    style->setBasis(kMediatorBasis);
    style->setInnerColor(0.5f, 0.5f, 0.5f, 1.0f);
    if constexpr (std::is_base_of_v<PolygonStroke, S>) {
        style->setStrokeWidth(width);
        // A list without rings means no openings to cut.
        style->setOpeningMask(std::make_shared<std::vector<Ring>>());
    }
    if constexpr (std::is_base_of_v<ExtrudedSides, S>) {
        style->setExtrusion(2.0f, 0.0f);
    }
    if constexpr (std::is_same_v<PolygonWall, S>) {
        style->setOutlineWidth(0.1f);
    }
    return style;
}

// Follows accessor, buffer view and byte offset into the binary data. It expects packed 32-bit
// indices that start at the beginning of their view, since no offset of the accessor's own is
// added.
std::vector<std::uint32_t> IndicesOf(const GltfDocument& document, const Json& accessor) {
    const Json& view = document.gltf["bufferViews"][accessor["bufferView"].get<std::size_t>()];
    std::vector<std::uint32_t> values(accessor["count"].get<std::size_t>());
    std::memcpy(values.data(), document.buffer.data() + view["byteOffset"].get<std::size_t>(),
                values.size() * 4);
    return values;
}

class StyleMediatorTest : public test::FreshConverterConfig {
protected:
    // GoogleTest creates a new fixture object for each test, so each one starts with an empty
    // document. Mediators within one test append to the same one.
    GltfDocument document;
};

TEST_F(StyleMediatorTest, AggregateMergesPolygonsIntoOneMesh) {
    PolygonStyleMediatorAggregate fill(GltfModifier(document), Made<PolygonFill>());
    // With nothing added, emitAll() must not even create the JSON root, which the next check
    // relies on.
    EXPECT_EQ(fill.emitAll(), -1); // nothing pending
    EXPECT_TRUE(document.gltf.is_null());

    fill.add(Square(0, 0, 1));
    fill.add(Geojson::Polygon{}); // no points: not counted
    fill.add(Square(5, 5, 2));
    EXPECT_EQ(fill.pendingCount(), 2);
    EXPECT_EQ(fill.emitAll(), 0);
    // The first call emptied the pending list, so a second one must not write the same mesh again.
    EXPECT_EQ(fill.emitAll(), -1);

    const Json& gltf = document.gltf;
    ASSERT_EQ(gltf["meshes"].size(), 1u);
    const Json& primitive = gltf["meshes"][0]["primitives"][0];
    EXPECT_EQ(gltf["meshes"][0]["primitives"].size(), 1u);
    EXPECT_EQ(primitive["mode"], 4);
    const Json& positions =
            gltf["accessors"][primitive["attributes"]["POSITION"].get<std::size_t>()];
    EXPECT_EQ(positions["count"], 10);
    // The bounds cover both squares, 0 to 1 and 5 to 7 on each map axis. Map y turns into negative
    // z, hence -7 as the minimum, and y stays 0 because no depth offset was set.
    EXPECT_EQ(positions["min"], Json::parse("[0.0,0.0,-7.0]"));
    EXPECT_EQ(positions["max"], Json::parse("[7.0,0.0,0.0]"));
    const Json& indexAccessor = gltf["accessors"][primitive["indices"].get<std::size_t>()];
    // Two triangles for each square: 2 x 2 x 3 = 12 indices, the second square's from place 6 on.
    ASSERT_EQ(indexAccessor["count"], 12);
    const std::vector<std::uint32_t> indices = IndicesOf(document, indexAccessor);
    for (std::size_t i = 6; i < 12; ++i) {
        EXPECT_GE(indices[i], 5u); // the second square's indices point past the first's 5 points
    }
    // Names of the aggregate's components; its materials carry none.
    EXPECT_EQ(gltf["meshes"][0]["name"], "_mesh");
    EXPECT_EQ(positions["name"], "_accessor");
    EXPECT_EQ(gltf["bufferViews"][0]["name"], "_material");
    EXPECT_FALSE(gltf["materials"][0].contains("name"));
    EXPECT_EQ(gltf["buffers"][0]["byteLength"], document.buffer.size());

    // An aggregate fed only empty polygons emits nothing.
    PolygonStyleMediatorAggregate empty(GltfModifier(document), Made<PolygonFill>());
    empty.add(Geojson::Polygon{});
    EXPECT_EQ(empty.emitAll(), -1);
}

TEST_F(StyleMediatorTest, IndexBuffersPointIntoTheirPositionBuffers) {
    GltfDocument scratch;
    const struct {
        const char* label;
        // A lambda without captures converts to this function pointer only if the return types
        // match exactly, hence the explicit std::unique_ptr<PolygonStyle> in each one.
        std::unique_ptr<PolygonStyle> (*make)();
        // Maps an index buffer to the position buffer it points into, which decides by how many
        // vertices its indices shift on a merge. Two index buffers may share one source, as the
        // wall's 5 and 6 share buffer 2. Colour buffers hold no indices and are absent.
        std::map<std::int32_t, std::int32_t> sources;
    } cases[] = {
            {"fill", [] { return std::unique_ptr<PolygonStyle>(Made<PolygonFill>()); }, {{1, 0}}},
            {"stroke",
             [] { return std::unique_ptr<PolygonStyle>(Made<PolygonStroke>()); },
             {{1, 0}, {3, 2}}},
            {"volume",
             [] { return std::unique_ptr<PolygonStyle>(Made<PolygonVolume>()); },
             {{1, 0}, {2, 0}}},
            {"wall",
             [] { return std::unique_ptr<PolygonStyle>(Made<PolygonWall>()); },
             {{3, 0}, {4, 1}, {5, 2}, {6, 2}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PolygonStyleMediatorAggregate mediator(GltfModifier(scratch), c.make());
        EXPECT_EQ(mediator.indexSources(), c.sources);
    }

    // Merged walls: the second room's side indices point past the first room's wall vertices.
    PolygonStyleMediatorAggregate walls(GltfModifier(document), Made<PolygonWall>());
    walls.add(Square(0, 0, 4));
    // Read before the second room is added, so that it counts the first room's vertices alone.
    const std::int32_t firstWallVertices = walls.records()[2].count;
    walls.add(Square(10, 0, 4));
    ASSERT_EQ(walls.emitAll(), 0);
    const Json& sides = document.gltf["meshes"][0]["primitives"][2];
    // In glTF an attribute is the number of an accessor, so a number here shows that the sides
    // have vertex colours.
    EXPECT_TRUE(sides["attributes"]["COLOR_0"].is_number());
    const std::vector<std::uint32_t> indices =
            IndicesOf(document, document.gltf["accessors"][sides["indices"].get<std::size_t>()]);
    EXPECT_GE(indices.back(), static_cast<std::uint32_t>(firstWallVertices));
    const Json& wallPositions =
            document.gltf["accessors"][sides["attributes"]["POSITION"].get<std::size_t>()];
    // Together with the lower bound above, this places the last index within the second room's
    // vertices: a missing shift fails the first check, a doubled one can fail this one.
    EXPECT_LT(indices.back(), wallPositions["count"].get<std::uint32_t>());
    // Two rooms merged into one mesh still need just the style's own four materials.
    EXPECT_EQ(document.gltf["materials"].size(), 4u);
}

TEST_F(StyleMediatorTest, EmptyPartsAreLeftOut) {
    // The stroke covers the whole square: the inner buffers are empty and get no view; one primitive.
    PolygonStyleMediatorAggregate stroke(GltfModifier(document), Made<PolygonStroke>(3.0f));
    stroke.add(Square(0, 0, 4));
    ASSERT_EQ(stroke.emitAll(), 0);
    const Json& primitives = document.gltf["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 1u);
    // The primitive moved up to first place, but its material keeps index 1: leaving out parts
    // does not renumber materials.
    EXPECT_EQ(primitives[0]["material"], 1); // the band's colour
    // One view for the band's positions and one for its indices, from buffers 2 and 3.
    EXPECT_EQ(document.gltf["bufferViews"].size(), 2u);
    EXPECT_FALSE(stroke.bufferEmitted(0));
    EXPECT_TRUE(stroke.bufferEmitted(2));
    EXPECT_FALSE(stroke.accessorEmitted(1));
    // This primitive draws from accessors 0 and 1, whose buffers are empty; the next one draws
    // from 2 and 3, which were written.
    EXPECT_FALSE(stroke.primitiveUsable({0, -1, 1, 0, 4}));
    EXPECT_TRUE(stroke.primitiveUsable({2, -1, 3, 1, 4}));
}

TEST_F(StyleMediatorTest, PlainMediatorWritesMaterialsOnce) {
    PolygonStyleMediator volume(GltfModifier(document), Made<PolygonVolume>());
    EXPECT_EQ(volume.emit(Square(0, 0, 1), "Blocks_a"), 0);
    EXPECT_EQ(volume.emit(Square(3, 0, 1), "Blocks_b"), 1);
    EXPECT_EQ(volume.emit(Geojson::Polygon{}, "Blocks_c"), -1);
    const Json& gltf = document.gltf;
    // Still the volume's two materials after two meshes. They were written by the first emit() and
    // therefore carry its name, while each mesh has its own.
    EXPECT_EQ(gltf["materials"].size(), 2u);
    EXPECT_EQ(gltf["materials"][0]["name"], "Blocks_a_material");
    EXPECT_EQ(gltf["meshes"][1]["name"], "Blocks_b_mesh");
    for (const Json& mesh : gltf["meshes"]) {
        EXPECT_EQ(mesh["primitives"][0]["material"], 0);
        EXPECT_EQ(mesh["primitives"][1]["material"], 1);
    }
    // Unlit materials carry the extension, and the file lists it.
    EXPECT_TRUE(gltf["materials"][0]["extensions"].contains("KHR_materials_unlit"));
    // Listed once, although both materials use it.
    EXPECT_EQ(gltf["extensionsUsed"], Json::array({"KHR_materials_unlit"}));
    // Without a style there is nothing to build, and emit() answers as it does for an empty
    // polygon.
    EXPECT_EQ(PolygonStyleMediator(GltfModifier(document), nullptr).emit(Square(0, 0, 1), "x"), -1);

    // Lit settings: no extension on the material and none listed.
    GltfDocument lit;
    // Needs a document of its own, because the other one already lists the extension.
    GetConverterConfig().unlit = false;
    PolygonStyleMediator fill(GltfModifier(lit), Made<PolygonFill>());
    fill.emit(Square(0, 0, 1), "a");
    EXPECT_FALSE(lit.gltf["materials"][0].contains("extensions"));
    EXPECT_FALSE(lit.gltf.contains("extensionsUsed"));
}

TEST_F(StyleMediatorTest, DestroyingWithPendingPolygonsSaysSo) {
    std::ostringstream log;
    // The log keeps a pointer to a local stream, so the stream is deactivated before the test
    // returns. That has to come after both blocks, since the destructors at their closing braces
    // are what may write the notice.
    const int stream = GetConverterLog().registerStream(&log, false);
    {
        PolygonStyleMediatorAggregate fill(GltfModifier(document), Made<PolygonFill>());
        fill.add(Square(0, 0, 1));
    }
    {
        PolygonStyleMediatorAggregate flushed(GltfModifier(document), Made<PolygonFill>());
        flushed.add(Square(0, 0, 1));
        // Emitting clears the pending polygons, so this mediator is destroyed silently and the log
        // holds exactly one notice, from the first block.
        flushed.emitAll();
    }
    GetConverterLog().deactivate(stream);
    EXPECT_EQ(
            log.str(),
            "[[NOTICE]] @~PolygonStyleMediatorAggregate(): destroyed with some polygons not flushed. \n");
}

} // namespace
