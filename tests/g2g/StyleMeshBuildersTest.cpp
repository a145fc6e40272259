#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GeometryFixtures.h"
#include "g2g/Geojson/Document.h"
#include "g2g/StyleMeshBuilders.h"

namespace {

using namespace g2g;
using test::Rect;
using test::Square;

// Map x to X, map y to -Z, depth along Y: the converter's default.
constexpr Basis kBuilderBasis{1, 0, 0, 0, 0, -1, 0, 1, 0};

std::vector<std::uint32_t> U32s(const Bytes& bytes) {
    std::vector<std::uint32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

std::vector<float> Floats(const Bytes& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

Geojson::Polygon Triangle(bool closed) {
    Geojson::Polygon polygon{{{{0, 0}, {2, 0}, {0, 2}}}};
    if (closed) {
        polygon.rings[0].push_back({0, 0});
    }
    return polygon;
}

TEST(StyleMeshBuildersTest, ExtrusionCounts) {
    Geojson::Polygon holed = Square(0, 0, 4);
    holed.rings.push_back(Rect(1, 1, 2, 2));
    const struct {
        const char* label;
        Geojson::Polygon polygon;
        std::size_t vertices, sideIndices, capIndices;
    } cases[] = {
            {"triangle, first point repeated", Triangle(true), 16, 18, 3},
            {"triangle, open ring: no wall on the closing edge", Triangle(false), 12, 12, 3},
            {"square with a square hole", holed, 40, 48, 24},
            {"empty", Geojson::Polygon{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Extrusion e = ExtrudePolygon(c.polygon, kBuilderBasis, 3.0f, 1.0f);
        EXPECT_EQ(e.vertices.size(), c.vertices);
        EXPECT_EQ(e.sideIndices.size(), c.sideIndices);
        EXPECT_EQ(e.capIndices.size(), c.capIndices);
    }
    // Vertex layout: top, bottom, then copies of both; the first quad of the closed triangle.
    const Extrusion e = ExtrudePolygon(Triangle(true), kBuilderBasis, 3.0f, 1.0f);
    EXPECT_EQ(e.vertices[1], (Vertex{2, 3, 0}));
    EXPECT_EQ(e.vertices[4 + 1], (Vertex{2, 1, 0}));
    EXPECT_EQ(e.vertices[8 + 1], e.vertices[1]);
    EXPECT_EQ(e.vertices[12 + 1], e.vertices[5]);
    EXPECT_EQ(std::vector<std::uint32_t>(e.sideIndices.begin(), e.sideIndices.begin() + 6),
              (std::vector<std::uint32_t>{0, 4, 9, 4, 13, 9}));
}

TEST(StyleMeshBuildersTest, SideShading) {
    const Extrusion e = ExtrudePolygon(Square(0, 0, 1), kBuilderBasis, 1.0f, 0.0f);
    const Colour base{0.2f, 0.3f, 0.4f, 0.5f};
    const Colour range{0.5f, 0.5f, 0.5f, 0.0f};
    // No light: every used vertex gets the base colour (alpha 1); unused ones stay black.
    const std::vector<Colour> dark =
            ShadeSideFaces(e.vertices, e.sideIndices, {0, 0, 0}, base, range);
    EXPECT_EQ(dark[0], (Colour{0.2f, 0.3f, 0.4f, 1.0f}));
    EXPECT_EQ(dark[4], (Colour{0, 0, 0, 1})); // the repeated point of the top: no quad starts there
    // The first wall runs along map x (glTF X) at z = 0: its normal is along Z.
    const std::vector<Colour> lit =
            ShadeSideFaces(e.vertices, e.sideIndices, {0, 0, 1}, base, range);
    EXPECT_FLOAT_EQ(lit[0][0], 0.7f);
    EXPECT_FLOAT_EQ(lit[11][0], 0.7f); // the same quad's copies of the next corner
    EXPECT_FLOAT_EQ(lit[1][0], 0.2f);  // the second wall faces X: no light
    // The sign of the normal plays no part.
    EXPECT_EQ(ShadeSideFaces(e.vertices, e.sideIndices, {0, 0, -1}, base, range), lit);
    // A trailing incomplete triple is ignored.
    std::vector<std::uint32_t> ragged = e.sideIndices;
    ragged.push_back(4);
    EXPECT_EQ(ShadeSideFaces(e.vertices, ragged, {0, 0, 1}, base, range), lit);
}

TEST(StyleMeshBuildersTest, ColoursToBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ColorsToBytes({{1.5f, -0.2f, 0.5f, 1.0f}}), (Bytes{255, 0, 127, 255}));
    EXPECT_EQ(ColorsToBytes({{nan, 0.0f, 1.0f, 0.25f}}), (Bytes{255, 0, 255, 63}));
    EXPECT_EQ(ColorsToBytes({{0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 1}}, false),
              (Bytes{25, 51, 76, 255, 255, 255}));
}

TEST(StyleMeshBuildersTest, MeshBytesShiftEachPolygonsIndices) {
    const std::vector<Geojson::Polygon> polygons{Square(0, 0, 1),
                                                 {{{{5, 5}, {6, 5}, {6, 6}, {5, 6}}}}};
    const auto triangles = TriangulatePolygons(polygons);
    ASSERT_EQ(triangles[0].indices.size(), 6u);
    ASSERT_EQ(triangles[1].indices.size(), 6u);
    EXPECT_TRUE(triangles[0].added.empty());
    const MeshBytes mesh = BuildPolygonMeshBytes(polygons, triangles, kBuilderBasis, 0.5f);
    EXPECT_EQ(mesh.vertexCount, 9);
    EXPECT_EQ(mesh.positions.size(), 9u * 12);
    const std::vector<std::uint32_t> written = U32s(mesh.indices);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(written[i], triangles[0].indices[i]);
        EXPECT_EQ(written[6 + i], triangles[1].indices[i] + 5);
    }
    const std::vector<float> xyz = Floats(mesh.positions);
    EXPECT_EQ(std::vector<float>(xyz.begin() + 15, xyz.begin() + 18),
              (std::vector<float>{5, 0.5f, -5}));
}

// A polygon's triangles are its own: Antarctica-like land along the bottom of a world map (a long
// edge of exactly collinear points, as projected boundary data has it) triangulates the same
// alone and beside other land, which moves the collection's centre its points are kept
// relative to.
TEST(StyleMeshBuildersTest, APolygonsTrianglesDoNotDependOnItsNeighbours) {
    using Json = nlohmann::json;
    Json south = Json::array();
    // The coast along the bottom: 400 points on one slanted straight line, which points kept
    // in single precision relative to a centre leave straight in some places and not in others.
    for (int k = 0; k <= 400; ++k) {
        south.push_back({-20037508.34 + k * 100187.5417, -19971868.88 + k * 1234.5678901});
    }
    for (int k = 40; k >= 0; --k) {
        south.push_back({-20037508.34 + k * 1001875.417,
                         -12000000.0 + 700000.0 * std::sin(k * 1.7) + 13.37 * k});
    }
    south.push_back(south[0]);
    const auto feature = [](const char* name, Json ring) {
        return Json{{"type", "Feature"},
                    {"properties", {{"type", 0}, {"layer", 0}, {"name", name}, {"uuid", name}}},
                    {"geometry", {{"type", "Polygon"}, {"coordinates", Json::array({ring})}}}};
    };
    const Json australia = Json::array(
            {Json::array({12600000.0, -4500000.0}), Json::array({17000000.0, -4500000.0}),
             Json::array({16000000.0, -1200000.0}), Json::array({12600000.0, -4500000.0})});
    const Json greenland = Json::array(
            {Json::array({-5000000.0, 11000000.0}), Json::array({-2000000.0, 11000000.0}),
             Json::array({-3500000.0, 18000000.0}), Json::array({-5000000.0, 11000000.0})});
    const auto trianglesOf = [&](Json features, std::size_t index) {
        const Geojson::Document collection(
                Json{{"type", "FeatureCollection"}, {"features", std::move(features)}});
        const Geojson::Geometry& item = collection.geometries().at(index);
        EXPECT_EQ(item.name, "Antarctica");
        return TriangulateRings(item.polygons.at(0));
    };
    const std::vector<std::uint32_t> alone = trianglesOf({feature("Antarctica", south)}, 0);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(trianglesOf({feature("Australia", australia), feature("Antarctica", south)}, 1),
              alone);
    EXPECT_EQ(trianglesOf({feature("Antarctica", south), feature("Greenland", greenland),
                           feature("Australia", australia)},
                          0),
              alone);
}

TEST(StyleMeshBuildersTest, TriangulationAndBounds) {
    // A square with a square hole, rings closed: 8 triangles over 10 stored points.
    Geojson::Polygon holed = Square(0, 0, 4);
    holed.rings.push_back(Rect(1, 1, 2, 2));
    const std::vector<std::uint32_t> indices = TriangulateRings(holed);
    EXPECT_EQ(indices.size(), 24u);
    for (std::uint32_t i : indices) {
        EXPECT_NE(i, 4u); // never the repeated closing points
        EXPECT_NE(i, 9u);
    }
    EXPECT_TRUE(TriangulateRings({}).empty());

    EXPECT_EQ(PolygonBounds(holed, kBuilderBasis, 2.0f), (Bounds{0, 4, 2, 2, -4, 0}));
    EXPECT_EQ(PolygonsBounds({}, kBuilderBasis, 2.0f), EmptyBounds());
    EXPECT_EQ(EmptyBounds()[0], 3.4028235e38f);
    EXPECT_EQ(VertexOffsets({ExtrudePolygon(Triangle(true), kBuilderBasis, 1, 0),
                             ExtrudePolygon(Triangle(false), kBuilderBasis, 1, 0), Extrusion{}}),
              (std::vector<std::uint32_t>{0, 16, 28}));
}

// A bow tie (closed, five stored points) crossing itself at (1, 1), behind a square: each lobe is
// filled once through the crossing point, which every mesh takes after the polygon's own points.
TEST(StyleMeshBuildersTest, CrossingRingsAddTheirCrossingPoints) {
    const Geojson::Polygon bowTie{{{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}}};
    std::vector<Geojson::Point2> added;
    const std::vector<std::uint32_t> cap = TriangulateRings(bowTie, &added);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].x, 1.0f);
    EXPECT_EQ(added[0].y, 1.0f);
    ASSERT_EQ(cap.size(), 6u);
    EXPECT_EQ(std::count(cap.begin(), cap.end(), 5u), 2); // both lobes meet at the crossing
    for (const std::uint32_t i : TriangulateRings(bowTie)) {
        EXPECT_LT(i, 5u); // without a list for them, the points of the rings only
    }

    // Flat: the square's five points, the bow tie's five and its crossing.
    const MeshBytes mesh = BuildPolygonMeshBytes({Square(5, 5, 1), bowTie},
                                                 TriangulatePolygons({Square(5, 5, 1), bowTie}),
                                                 kBuilderBasis, 0.5f);
    EXPECT_EQ(mesh.vertexCount, 11);
    const std::vector<float> xyz = Floats(mesh.positions);
    ASSERT_EQ(xyz.size(), 33u);
    EXPECT_EQ(std::vector<float>(xyz.begin() + 30, xyz.end()), (std::vector<float>{1, 0.5f, -1}));
    const std::vector<std::uint32_t> written = U32s(mesh.indices);
    ASSERT_EQ(written.size(), 12u);
    double area = 0.0;
    for (std::size_t t = 6; t < 12; t += 3) {
        const float* a = &xyz[3 * written[t]];
        const float* b = &xyz[3 * written[t + 1]];
        const float* c = &xyz[3 * written[t + 2]];
        area += std::abs((b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0])) / 2.0;
    }
    EXPECT_DOUBLE_EQ(area, 2.0); // two lobes of 1, none twice

    // Extruded: the crossing at the top, after the four copies of the ring's points.
    const Extrusion e = ExtrudePolygon(bowTie, kBuilderBasis, 3.0f, 1.0f);
    ASSERT_EQ(e.vertices.size(), 21u);
    EXPECT_EQ(e.vertices[20], (Vertex{1, 3, -1}));
    EXPECT_EQ(std::count(e.capIndices.begin(), e.capIndices.end(), 20u), 2);
    for (const std::uint32_t i : e.capIndices) {
        EXPECT_TRUE(i < 5u || i == 20u) << i;
    }
}

} // namespace
