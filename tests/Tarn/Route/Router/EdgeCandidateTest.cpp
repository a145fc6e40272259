/*
 * Tests the geometry that decides which edges a picked point may use: regions and crossings in
 * plan, sight blocked by obstacles or region borders, and the searches that turn a point into edge
 * candidates. The areas are built by hand with AreaBuilder and need no rebuild, since these
 * searches read edges, obstacles and regions directly. Earlier tests pin the primitives on which
 * the later sight and candidate results can be checked by hand.
 */
#include "Route/RouteTestSupport.h"

#include "Tarn/Route/Router/EdgeCandidate.h"

#include <gtest/gtest.h>

namespace {

using Router::Area;
using Router::Point3;
using RouteTest::AreaBuilder;

TEST(RegionTests, RegionsContainingUsesTheEvenOddRuleInPlan) {
    Router::PolygonMap polygons;
    polygons["b"] = AreaBuilder::box(0, 0, 10, 10);
    polygons["a"] = AreaBuilder::box(5, 5, 20, 20);
    // An outline without points must contain nothing and must not disturb the lookup.
    polygons["empty"] = {};
    using Ids = std::set<std::string>;
    EXPECT_EQ(Router::RegionsContaining(polygons, {7, 100, 7}), (Ids{"a", "b"})); // y is ignored
    EXPECT_EQ(Router::RegionsContaining(polygons, {2, 0, 2}), (Ids{"b"}));
    EXPECT_TRUE(Router::RegionsContaining(polygons, {30, 0, 30}).empty());
    // Both outlines contain the point; the first by key wins, although "b" was inserted before it.
    EXPECT_EQ(Router::FirstRegionContaining(polygons, {7, 0, 7}), "a");
    EXPECT_EQ(Router::FirstRegionContaining(polygons, {30, 0, 30}), "");
}

TEST(RegionTests, SegmentCrossingsIgnoreTouchingEnds) {
    const Router::Polygon square = AreaBuilder::box(0, 0, 10, 10);
    struct Case {
        Point3 p, q;
        bool crosses;
        float r;
    };
    // r is the fraction of the way from p to q: from x = -5 to 5 the side x = 0 is met at 5 / 10 =
    // 0.5. In the last row the bottom is met at 5 / 20 = 0.25 and the top at 0.75. Touching a side
    // with either end does not count, so a point on an outline can still be reached or left.
    const Case cases[] = {
            {{-5, 0, 5}, {5, 0, 5}, true, 0.5f},   // through the left side
            {{-5, 0, 5}, {0, 0, 5}, false, 0},     // ends on the outline (r = 1)
            {{0, 0, 5}, {-5, 0, 5}, false, 0},     // starts on it (r = 0)
            {{2, 0, 2}, {8, 0, 8}, false, 0},      // inside
            {{-5, 0, -2}, {15, 0, -2}, false, 0},  // parallel to a side, beside it
            {{2, 0, 0}, {8, 0, 0}, false, 0},      // lying on a side: collinear is no crossing
            {{5, 0, -5}, {5, 0, 15}, true, 0.25f}, // enters through the bottom first
    };
    for (const Case& c : cases) {
        Router::Crossing crossing;
        EXPECT_EQ(Router::SegmentCrossesPolygon(c.p, c.q, square, &crossing), c.crosses)
                << c.p.x << "," << c.p.z << " → " << c.q.x << "," << c.q.z;
        if (c.crosses) {
            EXPECT_FLOAT_EQ(crossing.r, c.r);
        }
    }
    // A single point forms no side, so there is nothing to cross.
    EXPECT_FALSE(Router::SegmentCrossesPolygon({-5, 0, 5}, {5, 0, 5}, {{0, 0, 0}}));
}

struct BlockingArea : ::testing::Test {
    Area area{"A"};
};

TEST_F(BlockingArea, ObstaclesAroundTheStartDoNotBlockButOthersDo) {
    area.obstacles["o1"] = AreaBuilder::box(0, 0, 4, 4);
    Point3 inside{2, 0, 2}, outside{6, 0, 2};
    EXPECT_TRUE(area.crossesAnyObstacle(inside, outside));
    // The way out of o1 crosses its side x = 4, but an obstacle that contains the start is left
    // out by isBlocked(). crossesAnyObstacle() makes no such exception.
    EXPECT_FALSE(area.isBlocked(inside, outside));
    area.obstacles["o2"] = AreaBuilder::box(5, -1, 5.5f, 5);
    Router::Crossing crossing;
    EXPECT_TRUE(area.isBlocked(inside, outside, &crossing));
    // Not the nearest crossing: x = 5 would give 3 / 4 = 0.75. box() lists the side x = 5.5 before
    // x = 5, and the first hit in that order is kept, (5.5 - 2) / 4.
    EXPECT_FLOAT_EQ(crossing.r, 0.875f); // the first crossed edge in order: x = 5.5
}

TEST_F(BlockingArea, LeavingTheRegionIsBlockedOnlyWhereObstaclesExist) {
    area.regions["room"] = AreaBuilder::box(0, 0, 10, 10);
    Point3 inRoom{5, 0, 5}, hall{15, 0, 5};
    EXPECT_FALSE(area.isBlocked(inRoom, hall));
    // Far off the line on purpose: that an obstacle exists at all is enough to make the region
    // border block.
    area.obstacles["far"] = AreaBuilder::box(100, 100, 101, 101);
    EXPECT_TRUE(area.isBlocked(inRoom, hall));
    EXPECT_FALSE(area.isBlocked(inRoom, {8, 0, 8}));
}

struct CandidateArea : ::testing::Test {
    // The builder keeps a reference to `area`, so `area` has to be declared first.
    Area area{"A"};
    AreaBuilder in{area};
};

TEST_F(CandidateArea, RadiusSearchKeepsEdgesOfTheRegionAroundThePoint) {
    // p stands in the room; the edge at x = 8 is 3 away but its nearest point lies outside the
    // room, the edge at z = 9 is 4 away with its nearest point inside.
    area.regions["room"] = AreaBuilder::box(0, 0, 7, 10);
    in.node("i1", 1, 0, 9);
    in.node("i2", 9, 0, 9);
    in.node("o1", 8, 0, -1);
    in.node("o2", 8, 0, 12);
    in.node("f1", 40, 0, 0);
    in.node("f2", 40, 0, 10);
    Router::Edge* inside = in.edge("i1", "i2");
    in.edge("o1", "o2");
    in.edge("f1", "f2");
    const Point3 p{5, 0, 5};
    auto within5 = Router::EdgesInRadius(area, p, 5.0f);
    ASSERT_EQ(within5.size(), 1u);
    EXPECT_EQ(within5[0].edge, inside);
    // A plain distance, unlike the squared one from NearestEdge(). The nearest point is (5, 0, 9),
    // halfway along an edge that runs from x = 1 to 9.
    EXPECT_FLOAT_EQ(within5[0].distance, 4.0f);
    EXPECT_FLOAT_EQ(within5[0].t, 0.5f);
    EXPECT_EQ(within5[0].pointRegion, "room");
    EXPECT_EQ(within5[0].edgePointRegion, "room");

    area.regions.clear();
    // A radius of 0 means no limit, so even the edge 35 away is returned. The edge at distance 4
    // was added first, so the expected order 3, 4, 35 shows sorting by distance.
    auto unlimited = Router::EdgesInRadius(area, p, 0.0f);
    ASSERT_EQ(unlimited.size(), 3u);
    EXPECT_FLOAT_EQ(unlimited[0].distance, 3.0f);
    EXPECT_FLOAT_EQ(unlimited[1].distance, 4.0f);
    EXPECT_FLOAT_EQ(unlimited[2].distance, 35.0f);
}

TEST_F(CandidateArea, FourDirectionsKeepTheNearestEdgePerProbe) {
    in.node("n1", -5, 0, 2);
    in.node("n2", 5, 0, 2);
    in.node("m1", -5, 0, 5);
    in.node("m2", 5, 0, 5);
    in.node("w1", -3, 0, -10);
    in.node("w2", -3, 0, -1); // only the −x probe meets it, at z = 0
    Router::Edge* near = in.edge("n1", "n2");
    in.edge("m1", "m2");
    Router::Edge* west = in.edge("w1", "w2");
    auto found = Router::EdgesInFourDirections(area, {0, 0, 0}, 8.0f);
    // The edge at z = 5 is hidden behind the nearer one at z = 2. The edge at x = -3 ends at z =
    // -1 and is not crossed by a probe along z = 0; being within 8 of the point is not enough.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].edge, near);
    EXPECT_FLOAT_EQ(found[0].distance, 2.0f);
    EXPECT_FLOAT_EQ(found[0].t, 0.5f);

    in.node("w3", -3, 0, 9);
    // This edge spans z from -1 to 9, so the -x probe crosses it at z = 0, a tenth of the way from
    // w2: t = 1 / 10.
    in.edge("w2", "w3");
    found = Router::EdgesInFourDirections(area, {0, 0, 0}, 8.0f);
    ASSERT_EQ(found.size(), 2u); // +z, then −x
    EXPECT_EQ(found[1].edge->snode->name, "A:w2");
    EXPECT_FLOAT_EQ(found[1].t, 0.1f);
    EXPECT_FLOAT_EQ(found[1].distance, 3.0f);
    EXPECT_FLOAT_EQ(found[1].edgePoint.x, -3.0f);
    EXPECT_FLOAT_EQ(found[1].edgePoint.z, 0.0f);
    (void)west;
}

TEST_F(CandidateArea, NearestEdgeSkipsEdgesOutOfSight) {
    in.node("a", 0, 0, 10);
    in.node("b", 10, 0, 10);
    Router::Edge* only = in.edge("a", "b");
    auto nearest = Router::NearestEdge(area, {5, 0, 7});
    EXPECT_EQ(nearest.edge, only);
    EXPECT_FLOAT_EQ(nearest.distance, 9.0f); // squared
    EXPECT_FLOAT_EQ(nearest.t, 0.5f);

    // Covers z from 8 to 9, between the point at z = 7 and the only edge at z = 10.
    area.obstacles["wall"] = AreaBuilder::box(-20, 8, 30, 9);
    nearest = Router::NearestEdge(area, {5, 0, 7});
    EXPECT_EQ(nearest.edge, nullptr);
    // With no edge in sight t is a marker far outside 0 to 1, so a caller has to check `edge`
    // before using it as a fraction.
    EXPECT_EQ(nearest.t, 9999999.0f);
}

} // namespace
