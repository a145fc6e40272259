#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "GeometryFixtures.h"
#include "g2g/ConverterLog.h"
#include "g2g/OffsetGeometry.h"

namespace {

using namespace g2g;
using test::Area;
using test::Rect;
using test::RingArea;
using test::Square;

constexpr double kGrid = 1.0 / 1048576.0;
constexpr double kSeam = 104.0 * kGrid;

struct Box {
    float x0, y0, x1, y1;
};

Box BoxOf(const std::vector<Geojson::Point2>& ring) {
    Box box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const auto& p : ring) {
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
               std::max(box.y1, p.y)};
    }
    return box;
}

TEST(OffsetGeometryTest, FixedPointTruncatesTowardZero) {
    const struct {
        float value;
        std::int64_t fixed;
    } cases[] = {{0.0000009f, 0},
                 {-0.0000015f, -1},
                 {1.0f, 1048576},
                 {-2.5f, -2621440},
                 {0.75f, 786432}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToFixed(c.value), c.fixed) << c.value;
    }
    EXPECT_THROW(ToFixed(1e13f), std::range_error);
    EXPECT_THROW(ToFixed(std::nanf("")), std::range_error);
    EXPECT_THROW(SplitStrokeBand(Square(0, 0, 1e13f), 0.1f, nullptr), std::range_error);
    EXPECT_FLOAT_EQ(FromFixed(1048576), 1.0f);
    EXPECT_FLOAT_EQ(FromFixed(-2621440), -2.5f);
}

TEST(OffsetGeometryTest, ASquareSplitsIntoABandAndAnInnerSquare) {
    const PolygonPair parts = SplitStrokeBand(Square(0, 0, 10), 1.0f, nullptr);
    // The band: the square less the centred 8 x 8 square, grown by 104 grid units with square corners.
    ASSERT_EQ(parts.first.size(), 1u);
    const Geojson::Polygon& band = parts.first[0];
    ASSERT_EQ(band.rings.size(), 2u);
    const Box outer = BoxOf(band.rings[0]);
    EXPECT_NEAR(outer.x0, -kSeam, 1e-6);
    EXPECT_NEAR(outer.x1, 10 + kSeam, 1e-5);
    const Box hole = BoxOf(band.rings[1]);
    EXPECT_NEAR(hole.x0, 1 + kSeam, 1e-6);
    EXPECT_NEAR(hole.y1, 9 - kSeam, 1e-5);
    EXPECT_GT(RingArea(band.rings[0]), 0.0); // outer counter-clockwise, holes clockwise
    EXPECT_LT(RingArea(band.rings[1]), 0.0);
    EXPECT_NEAR(Area(parts.first), std::pow(10 + 2 * kSeam, 2) - std::pow(8 - 2 * kSeam, 2), 1e-3);
    // Square corners (mitre joins): each ring keeps four corners, closed.
    EXPECT_EQ(band.rings[0].size(), 5u);
    EXPECT_EQ(band.rings[0].front().x, band.rings[0].back().x);
    // The inner part: the 8 x 8 square less the margin.
    ASSERT_EQ(parts.second.size(), 1u);
    EXPECT_NEAR(Area(parts.second), std::pow(8 - 2 * kSeam, 2), 1e-3);
}

TEST(OffsetGeometryTest, BandEdgeCases) {
    // A width of 0 gives no band; the inner part is the whole polygon.
    const PolygonPair none = SplitStrokeBand(Square(0, 0, 10), 0.0f, nullptr);
    EXPECT_TRUE(none.first.empty());
    EXPECT_NEAR(Area(none.second), 100.0, 1e-3);

    // An opening across the bottom band cuts it; the inner part reaches the outside there.
    const std::vector<Ring> openings{Rect(4, -1, 6, 2)};
    const PolygonPair open = SplitStrokeBand(Square(0, 0, 10), 1.0f, &openings);
    ASSERT_EQ(open.first.size(), 1u);
    EXPECT_EQ(open.first[0].rings.size(), 1u); // a ring with a gap is no longer a ring
    ASSERT_EQ(open.second.size(), 1u);
    EXPECT_NEAR(BoxOf(open.second[0].rings[0]).y0, 0.0f, 1e-5); // touches the outer boundary
    EXPECT_NEAR(Area(open.first) + Area(open.second), 100.0, 0.01);

    // Two openings that overlap count once.
    const std::vector<Ring> twice{Rect(4, -1, 6, 2), Rect(5, -1, 7, 2)};
    EXPECT_NEAR(Area(SplitStrokeBand(Square(0, 0, 10), 1.0f, &twice).first), 36.0 - 3.0, 0.01);

    // A hole within the stroke width of the outer ring: its band merges with the outer band.
    Geojson::Polygon holed = Square(0, 0, 10);
    holed.rings.push_back(Rect(1.5f, 1.5f, 3, 3));
    const PolygonPair merged = SplitStrokeBand(holed, 1.0f, nullptr);
    ASSERT_EQ(merged.first.size(), 1u);
    // One band: the outer ring, the polygon's hole and the L-shaped inner part's outline.
    EXPECT_EQ(merged.first[0].rings.size(), 3u);
    ASSERT_EQ(merged.second.size(), 1u);
    EXPECT_NEAR(Area(merged.second), 64.0 - 3.0 * 3.0,
                0.01); // the hole grown by 1 covers [1, 4] x [1, 4]
    EXPECT_NEAR(Area(merged.first) + Area(merged.second), 100.0 - 2.25, 0.01);

    // A band wider than half the polygon covers all of it.
    const PolygonPair full = SplitStrokeBand(Square(0, 0, 2), 1.5f, nullptr);
    EXPECT_TRUE(full.second.empty());
    EXPECT_NEAR(Area(full.first), std::pow(2 + 2 * kSeam, 2), 1e-3);
}

TEST(OffsetGeometryTest, OffsetPolygonPathsSplitsByDistance) {
    const std::vector<Geojson::Polygon> a{Square(0, 0, 2)};
    const std::vector<Geojson::Polygon> b{{{Rect(2, 0, 6, 2)}}};
    // Touching at distance 0: nothing within, all of b beyond.
    const PolygonPair touching = OffsetPolygonPaths(a, b, 0.0f);
    EXPECT_TRUE(touching.first.empty());
    EXPECT_NEAR(Area(touching.second), 8.0, 1e-4);
    // Within 1: a 1 x 2 strip of b.
    const PolygonPair near = OffsetPolygonPaths(a, b, 1.0f);
    EXPECT_NEAR(Area(near.first), 2.0, 1e-4);
    EXPECT_NEAR(Area(near.second), 6.0, 1e-4);
    // Nothing near: everything beyond.
    EXPECT_NEAR(Area(OffsetPolygonPaths({}, b, 1.0f).second), 8.0, 1e-4);
}

TEST(OffsetGeometryTest, OffsetPolylineGivesOneRingWithFlatEnds) {
    const Ring ring = OffsetPolyline({{0, 0}, {4, 0}}, 0.5f);
    const Box box = BoxOf(ring);
    EXPECT_NEAR(box.x0, 0.0f, 1e-6); // flat ends at the end points
    EXPECT_NEAR(box.x1, 4.0f, 1e-6);
    EXPECT_NEAR(box.y0, -0.5f, 1e-6); // the distance on each side
    EXPECT_NEAR(box.y1, 0.5f, 1e-6);
    EXPECT_NEAR(RingArea(ring), 4.0, 1e-4);

    // A line folding back closer than twice the distance still gives one ring.
    std::ostringstream log;
    const int stream = GetConverterLog().registerStream(&log, false);
    const Ring folded = OffsetPolyline({{0, 0}, {4, 0}, {4, 0.4f}, {0, 0.4f}}, 0.5f);
    EXPECT_FALSE(folded.empty());
    EXPECT_NEAR(BoxOf(folded).y1, 0.9f, 1e-5);
    EXPECT_EQ(log.str(), "");
    GetConverterLog().deactivate(stream);

    EXPECT_TRUE(OffsetPolyline({{1, 1}, {1, 1}}, 0.5f).empty()); // no length, no ring
    EXPECT_TRUE(OffsetPolyline({}, 0.5f).empty());
}

TEST(OffsetGeometryTest, CloseRingAddsTheFirstPointOnlyWhenApart) {
    Ring open{{0, 0}, {1, 0}, {1, 1}};
    CloseRing(open);
    EXPECT_EQ(open.size(), 4u);
    Ring nearlyClosed{{0, 0}, {1, 0}, {1, 1}, {0.0005f, 0}};
    CloseRing(nearlyClosed);
    EXPECT_EQ(nearlyClosed.size(), 4u);
}

} // namespace
