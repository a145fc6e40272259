/*
 * Builds each kind of polygon style from small shapes with hand-computed results and checks the
 * records it returns, before any glTF is written. A style is configured through its setters first;
 * buildBuffers() then turns one polygon into raw buffers, while accessors(), primitives() and
 * materials() describe by index how those buffers are read and drawn. The last test starts one
 * step earlier and lets MakePolygonStyle() choose and configure the style from the style table and
 * a parsed document. Both materials() and MakePolygonStyle() depend on the shared settings behind
 * GetConverterConfig(), which the tests edit in place.
 */
#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FreshConverterConfig.h"
#include "GeometryFixtures.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/Style/MakePolygonStyle.h"
#include "g2g/Style/PolygonVolume.h"
#include "g2g/Style/PolygonWall.h"

namespace {

using namespace g2g;
using namespace g2g::Style;
using Json = nlohmann::json;
using test::Rect;
using test::Square;

// Sends map x to X, map y to -Z and depth to Y, so a square from 0 to 4 spans z from -4 to 0.
// MakePolygonStyle() is expected to set this same basis.
constexpr Basis kBasis{1, 0, 0, 0, 0, -1, 0, 1, 0};

// Uses memcpy because the record holds plain bytes. Their number has to be a multiple of 4: the
// element count rounds down, but the copy takes every byte.
std::vector<std::uint32_t> Indices(const BufferRecord& record) {
    std::vector<std::uint32_t> values(record.data.size() / 4);
    std::memcpy(values.data(), record.data.data(), record.data.size());
    return values;
}

class PolygonStyleTest : public test::FreshConverterConfig {};

TEST_F(PolygonStyleTest, EveryKindDescribesItsListsConsistently) {
    PolygonFill fill;
    PolygonStroke stroke;
    stroke.setStrokeWidth(0.5f);
    PolygonWall wall;
    wall.setStrokeWidth(0.5f);
    wall.setOutlineWidth(0.2f);
    wall.setExtrusion(2.0f, 0.0f);
    PolygonVolume volume;
    volume.setExtrusion(2.0f, 0.0f);
    // Primitives can share vertices, so buffers are not simply two per primitive. The volume's cap
    // and sides both index buffer 0, with their indices in 1 and 2 and the colours in 3. The wall
    // keeps vertices in 0 to 2, indices in 3 to 6 and colours in 7.
    const struct {
        const char* label;
        const PolygonStyle* style;
        int materials, buffers, accessors, primitives;
    } cases[] = {{"fill", &fill, 1, 2, 2, 1},
                 {"stroke", &stroke, 2, 4, 4, 2},
                 {"wall", &wall, 4, 8, 8, 4},
                 {"volume", &volume, 2, 4, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.style->materialCount(), c.materials);
        EXPECT_EQ(c.style->bufferCount(), c.buffers);
        EXPECT_EQ(c.style->accessorCount(), c.accessors);
        EXPECT_EQ(c.style->primitiveCount(), c.primitives);
        EXPECT_EQ(c.style->materials().size(), static_cast<std::size_t>(c.materials));
        const std::vector<BufferRecord> buffers = c.style->buildBuffers(Square(0, 0, 4));
        // Asserted rather than expected, so that a list of the wrong length ends the test before
        // the loop below indexes into it.
        ASSERT_EQ(buffers.size(), static_cast<std::size_t>(c.buffers));
        const std::vector<AccessorRecord> accessors = c.style->accessors();
        ASSERT_EQ(accessors.size(), static_cast<std::size_t>(c.accessors));
        for (const AccessorRecord& a : accessors) {
            const BufferRecord& b = buffers[static_cast<std::size_t>(a.buffer)];
            // Positions are FLOAT VEC3 with bounds, indices UNSIGNED_INT SCALAR, colours normalised bytes.
            if (a.componentType == 5126) {
                EXPECT_EQ(b.byteStride, 12);
                EXPECT_EQ(b.bounds.size(), 6u);
            } else if (a.componentType == 5125) {
                // In glTF, 34963 marks a buffer view of indices and 34962 one of vertex
                // attributes.
                EXPECT_EQ(b.target, 34963);
            } else {
                EXPECT_TRUE(a.normalized);
                EXPECT_EQ(b.target, 34962);
            }
            // Elements are tightly packed: five positions of 12 bytes, for instance, must give
            // exactly 60 bytes.
            EXPECT_EQ(static_cast<std::size_t>(b.count) * static_cast<std::size_t>(b.byteStride),
                      b.data.size());
        }
        const std::vector<PrimitiveRecord> primitives = c.style->primitives();
        ASSERT_EQ(primitives.size(), static_cast<std::size_t>(c.primitives));
        for (const PrimitiveRecord& p : primitives) {
            EXPECT_EQ(p.mode, 4); // triangles, never points
            EXPECT_LT(p.material, c.materials);
        }
    }
    // Materials follow the published settings; unlit only when the settings say so.
    GetConverterConfig().unlit = false;
    GetConverterConfig().pbrRoughness = 0.25f;
    // The styles were built, and their materials() already called, before the settings changed.
    // These checks therefore need materials() to read the settings on each call instead of keeping
    // an earlier result.
    EXPECT_FALSE(fill.materials()[0].unlit);
    EXPECT_EQ(fill.materials()[0].roughnessFactor, 0.25f);
    // glTF multiplies the vertex colour by this factor, so white leaves the shaded colours as they
    // are.
    EXPECT_EQ(wall.materials()[2].baseColorFactor,
              (Colour{1, 1, 1, 1})); // the vertex-coloured sides
}

TEST_F(PolygonStyleTest, FillOfASquareWithAHole) {
    PolygonFill fill;
    fill.setBasis(kBasis);
    fill.setDepthOffset(0.5f);
    Geojson::Polygon holed = Square(0, 0, 4);
    holed.rings.push_back(Rect(1, 1, 2, 2));
    const std::vector<BufferRecord> buffers = fill.buildBuffers(holed);
    // Both rings are stored closed, 5 points each, and the repeated points are kept.
    EXPECT_EQ(buffers[0].count, 10);
    // Eight distinct corners and one hole give 8 + 2 - 2 = 8 triangles, hence 24 indices.
    EXPECT_EQ(buffers[1].count, 24); // 8 triangles
    // Bounds run min, max for each axis in turn: x 0 to 4, y flat at the depth offset, z -4 to 0.
    EXPECT_EQ(buffers[0].bounds, (std::vector<float>{0, 4, 0.5f, 0.5f, -4, 0}));
}

TEST_F(PolygonStyleTest, StrokeAndWallParts) {
    PolygonStroke wide;
    wide.setBasis(kBasis);
    // The band is measured inwards from each edge. In a square of side 4, anything above 2 leaves
    // no inner part, yet its buffers stay in the list with count 0 so that the indices of the
    // others hold.
    wide.setStrokeWidth(3.0f);
    const std::vector<BufferRecord> whole = wide.buildBuffers(Square(0, 0, 4));
    EXPECT_EQ(whole[0].count, 0); // no inner part
    EXPECT_EQ(whole[1].count, 0);
    EXPECT_GT(whole[2].count, 0); // the band is the whole polygon

    PolygonStroke open;
    open.setBasis(kBasis);
    open.setStrokeWidth(0.5f);
    // The gap spans y -1 to 1 and so straddles the room's lower edge at y = 0. There the band is
    // cut away and its area goes to the inner part.
    open.setOpeningMask(
            std::make_shared<std::vector<Ring>>(std::vector<Ring>{Rect(1.5f, -1, 2.5f, 1)}));
    const std::vector<BufferRecord> cut = open.buildBuffers({{Rect(0, 0, 4, 2)}});
    // The inner part reaches the outside through the gap: one of its points lies on y = 0.
    bool reaches = false;
    // Each position is three floats, with z at byte 8. Without the gap the inner part would stop
    // 0.5 short of the edge, at z = -0.5. A negative zero from the basis still compares equal to
    // 0.
    for (std::size_t at = 0; at < cut[0].data.size(); at += 12) {
        float z = 0;
        std::memcpy(&z, cut[0].data.data() + at + 8, 4);
        reaches = reaches || z == 0.0f;
    }
    EXPECT_TRUE(reaches);

    PolygonWall wall;
    wall.setBasis(kBasis);
    wall.setStrokeWidth(0.5f);
    // A zero outline leaves the strip between floor and wall empty, which shows in its vertices
    // (buffer 1) and its indices (buffer 4).
    wall.setOutlineWidth(0.0f);
    wall.setExtrusion(2.0f, 0.0f);
    const std::vector<BufferRecord> parts = wall.buildBuffers(Square(0, 0, 4));
    EXPECT_GT(parts[0].count, 0); // the floor is the whole inner part
    EXPECT_EQ(parts[1].count, 0); // no strip
    EXPECT_EQ(parts[4].count, 0);
    EXPECT_EQ(parts[2].count % 4, 0);          // wall vertices: four per band point
    EXPECT_EQ(parts[2].bounds[3], 2.0f);       // up to the top
    EXPECT_EQ(parts[7].count, parts[2].count); // one colour per wall vertex
    // The band's side indices stay within the wall vertices.
    for (std::uint32_t i : Indices(parts[5])) {
        EXPECT_LT(i, static_cast<std::uint32_t>(parts[2].count));
    }
}

TEST_F(PolygonStyleTest, VolumeOfATriangle) {
    PolygonVolume volume;
    volume.setBasis(kBasis);
    volume.setExtrusion(2.0f, 0.0f);
    volume.setSideBaseColor(0.5f, 0.5f, 0.5f, 1.0f);
    const std::vector<BufferRecord> buffers =
            volume.buildBuffers({{{{0, 0}, {2, 0}, {0, 2}, {0, 0}}}});
    EXPECT_EQ(buffers[0].count, 16);
    EXPECT_EQ(buffers[1].count, 3);
    EXPECT_EQ(buffers[2].count, 18);
    // Quad k takes vertices k, 4 + k, 9 + k and 13 + k for k = 0 to 2, so 3, 7, 8 and 12 stay
    // unused. The assertion guards the reads at those places.
    ASSERT_EQ(buffers[3].count, 16);
    // The vertices no side uses keep (0, 0, 0, 255): the repeated point in the first and second
    // quarter, the first point in the third and fourth.
    for (int v : {3, 7, 8, 12}) {
        EXPECT_EQ(std::vector<std::uint8_t>(buffers[3].data.begin() + 4 * v,
                                            buffers[3].data.begin() + 4 * v + 4),
                  (std::vector<std::uint8_t>{0, 0, 0, 255}))
                << v;
    }
    // 0.5 x 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(buffers[3].data[0], 127);
}

TEST_F(PolygonStyleTest, MakePolygonStyleFollowsTheDescriptor) {
    ConverterConfig& config = GetConverterConfig();
    config.styleDoorWidth = 1.0f;
    // Sized before the reference to entry 2 is taken, because a later resize could leave that
    // reference dangling.
    config.styleTable.resize(5);
    config.styleTable[0].kind = POLYGON_STYLE_FILL;
    config.styleTable[1].kind = 5;
    PolygonStyleDescriptor& wall = config.styleTable[2];
    wall.kind = POLYGON_STYLE_WALL;
    wall.depthOffset = -0.002f;
    wall.lightDir = {1, 0, 0};
    wall.extrusionTop = 1.25f;
    wall.strokeWidth = 0.2f;
    wall.outlineWidth = 0.05f;
    config.styleTable[3].kind = POLYGON_STYLE_VOLUME;
    config.styleTable[3].lightDir = {0.1f, 0.2f, 0.3f};
    config.styleTable[4].kind = POLYGON_STYLE_STROKE;

    // The point carries no layer of its own. It names the room "r" through its "geometry" property
    // and lies on the room's lower edge, so its opening belongs to layer 2 and not to layer 4.
    const Geojson::Document collection(
            Json{{"layerName", {{"A", 0}}},
                 {"features",
                  {{{"type", "Feature"},
                    {"properties", {{"type", 0}, {"layer", 2}, {"uuid", "r"}}},
                    {"geometry",
                     {{"type", "Polygon"},
                      {"coordinates", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}}}}},
                   {{"type", "Feature"},
                    {"properties", {{"type", 2}, {"geometry", "r"}, {"uuid", "n"}}},
                    {"geometry", {{"type", "Point"}, {"coordinates", {5, 0}}}}}}}});

    EXPECT_NE(dynamic_cast<PolygonFill*>(MakePolygonStyle(collection, 0).get()), nullptr);
    EXPECT_EQ(MakePolygonStyle(collection, 1), nullptr); // kind 5
    EXPECT_EQ(MakePolygonStyle(collection, 5), nullptr); // past the table
    EXPECT_EQ(MakePolygonStyle(collection, -1), nullptr);

    // Has to outlive w, which only borrows the object.
    const std::unique_ptr<PolygonStyle> made = MakePolygonStyle(collection, 2);
    const auto* w = dynamic_cast<const PolygonWall*>(made.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lightDir(), (std::array<float, 3>{0, 0, 1})); // components reversed
    EXPECT_EQ(w->extrusion(), std::make_pair(1.25f, -0.002f)); // from the layer's depth up
    EXPECT_EQ(w->depthOffset(), -0.002f);
    EXPECT_EQ(w->basis(), kBasis);
    ASSERT_NE(w->openingMask(), nullptr);
    // Checked before the element is read. The expected area is 1.0 x (2 x 1.1 x 0.2) = 0.44, taken
    // without sign so that the ring's direction plays no part.
    ASSERT_EQ(w->openingMask()->size(), 1u);
    // Door 1 long (0.5 each side of the node), 1.1 stroke widths to each side.
    EXPECT_NEAR(std::fabs(test::RingArea((*w->openingMask())[0])), 1.0 * 0.44, 1e-3);

    const std::unique_ptr<PolygonStyle> v = MakePolygonStyle(collection, 3);
    // A cast to a reference throws std::bad_cast on another type, so there is no pointer to test.
    EXPECT_EQ(dynamic_cast<const PolygonVolume&>(*v).lightDir(),
              (std::array<float, 3>{0.3f, 0.2f, 0.1f}));
    const std::unique_ptr<PolygonStyle> s = MakePolygonStyle(collection, 4);
    EXPECT_TRUE(dynamic_cast<const PolygonStroke&>(*s).openingMask()->empty()); // always a list
}

} // namespace
