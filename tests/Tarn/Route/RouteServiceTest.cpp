/*
 * Checks route planning inside one area, from placing the two ends on edges to the finished list
 * of paths. The Corridor fixture builds a small graph, and route() runs the order the service
 * needs: start point, end point, then findPaths(). The tests change obstacles, regions, weights or
 * pathConfig on the shared area reference before routing, and read the result from service.paths,
 * shortest first. Changes to nodes or edges need another rebuild() before the search sees them.
 */
#include "RouteTestSupport.h"

#include "Tarn/Route/RouteService.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Router::Point3;
using RouteLib::ErrorCode;
using RouteLib::RouteService;
using RouteTest::AreaBuilder;

// One area: a corridor n0 (0,0) – n1 (10,0) – n2 (20,0), then up to n3 (20,10).
struct Corridor : ::testing::Test {
    // Declaration order matters: `area` refers into the service and the builder refers to `area`,
    // so each must be initialised after the one before it.
    RouteService service;
    Router::Area& area = *service.getArea("A", true);
    AreaBuilder in{area};

    void SetUp() override {
        in.node("n0", 0, 0, 0);
        in.node("n1", 10, 0, 0);
        in.node("n2", 20, 0, 0);
        // The plan lies in x and z, so the turn goes up in z while y stays 0.
        in.node("n3", 20, 0, 10);
        in.edge("n0", "n1");
        in.edge("n1", "n2");
        in.edge("n2", "n3");
        service.rebuild();
    }
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; after a
    // failed placement the search still runs and its code is returned.
    ErrorCode route(Point3 from, Point3 to) {
        EXPECT_EQ(service.setStartPoint(from, "A"), ErrorCode::Success);
        EXPECT_EQ(service.setEndPoint(to, "A"), ErrorCode::Success);
        return service.findPaths();
    }
    // Needs at least one path, so callers assert Success from route() first.
    std::vector<Point3> points() const {
        std::vector<Point3> out;
        for (const auto& p : service.paths.front().points) out.push_back(p.pos);
        return out;
    }
};

void ExpectPoints(const std::vector<Point3>& got, const std::vector<Point3>& want) {
    // Guards the indexing below: a size mismatch leaves this helper before `want` is read past its
    // end.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4) << i;
    }
}

TEST_F(Corridor, BothEndsOnOneEdgeGoStraightWhenInSight) {
    ASSERT_EQ(route({2, 0, 1}, {6, 0, 2}), ErrorCode::Success);
    // With a clear line between the picks, the edge points in the middle are replaced by the picks
    // themselves, so the walk does not detour to z = 0. The length is that of the line: 4 in x and
    // 1 in z give the root of 17.
    ExpectPoints(points(), {{2, 0, 1}, {2, 0, 1}, {6, 0, 2}, {6, 0, 2}});
    EXPECT_FLOAT_EQ(service.paths.front().distance, std::sqrt(17.0f));

    // Backwards along an edge whose reverse weight is 0: weight 0 is factor 1, the way is open.
    area.edges[0]->weight_1 = 0.0f;
    ASSERT_EQ(route({6, 0, 2}, {2, 0, 1}), ErrorCode::Success);
    ExpectPoints(points(), {{6, 0, 2}, {6, 0, 2}, {2, 0, 1}, {2, 0, 1}});
}

TEST_F(Corridor, BothEndsOnOneEdgeFollowTheEdgeAroundAnObstacle) {
    // The straight line reaches z = 1.375 at x = 3.5, inside the pillar, which starts at z = 0.5.
    // The edge at z = 0 passes below it, so the path drops to the edge and climbs again.
    area.obstacles["pillar"] = AreaBuilder::box(3.5f, 0.5f, 4.5f, 3);
    ASSERT_EQ(route({2, 0, 1}, {6, 0, 2}), ErrorCode::Success);
    ExpectPoints(points(), {{2, 0, 1}, {2, 0, 0}, {6, 0, 0}, {6, 0, 2}});
    EXPECT_FLOAT_EQ(service.paths.front().distance, 1.0f + 4.0f + 2.0f);
}

TEST_F(Corridor, EndsOnDifferentEdgesJoinThroughTheGraph) {
    const auto s = Router::NearestEdge(area, {5, 0, 1});
    const auto e = Router::NearestEdge(area, {21, 0, 5});
    // From n1 (the start edge's enode) to n2 (the end edge's snode): 5 + 5 + 11.
    auto [steps, value] = service.searchBetweenEdges(*area.route, s, e, {});
    // The search value and the path length differ. The 11 is the edge n1–n2, 10 long, plus a
    // vertex factor of 1 for leaving n1. The distance checked further down holds lengths alone: 1
    // + 5 + 10 + 5 + 1 = 22.
    EXPECT_FLOAT_EQ(value, 21.0f);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].node, in.at("n1"));
    EXPECT_EQ(steps[1].node, in.at("n2"));

    ASSERT_EQ(route({5, 0, 1}, {21, 0, 5}), ErrorCode::Success);
    ExpectPoints(points(), {{5, 0, 1}, {5, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 5}, {21, 0, 5}});
    EXPECT_FLOAT_EQ(service.paths.front().distance, 22.0f);
    EXPECT_EQ(service.paths.front().points[2].node, in.at("n1"));
    EXPECT_EQ(service.paths.front().points[2].area, &area);
}

TEST_F(Corridor, AWayWorthTheLargestFloatIsNoWay) {
    auto s = Router::NearestEdge(area, {5, 0, 1});
    auto e = Router::NearestEdge(area, {21, 0, 5});
    // The start sits at t = 0.5, so either direction costs 1.5e38 * 4 = 6e38, beyond the largest
    // float of about 3.4e38. Such a value must count as unreached and yield no steps.
    s.edgeLength = 3.0e38f; // with factors of 4 along the start edge, every way overflows
    s.edge->weight = 4.0f;
    s.edge->weight_1 = 4.0f;
    auto [steps, value] = service.searchBetweenEdges(*area.route, s, e, {});
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(value, Router::kUnreached);
}

TEST_F(Corridor, SeveralCandidatesGiveEveryPairSorted) {
    area.pathConfig.searchAroundStart = true;
    area.pathConfig.searchAroundEnd = true;
    // The start is 1, 1 and 10 away from the three edges. The end is 1 and 8 away from two of
    // them, and about 12.04 from n0–n1, just outside the radius.
    area.pathConfig.pathSearchRadius = 12.0f;
    ASSERT_EQ(route({10, 0, 1}, {19, 0, 8}), ErrorCode::Success);
    EXPECT_EQ(service.paths.size(), service.startCandidates.size() * service.endCandidates.size());
    EXPECT_GE(service.paths.size(), 4u);
    // This order is what lets the other tests take paths.front() as the best path.
    for (std::size_t i = 1; i < service.paths.size(); ++i) {
        EXPECT_LE(service.paths[i - 1].distance, service.paths[i].distance);
    }
}

TEST_F(Corridor, PlacementFailuresAndFilteredCandidates) {
    // Nearest-edge placement with every edge hidden.
    area.obstacles["wall"] = AreaBuilder::box(-5, 20, 30, 21);
    EXPECT_EQ(service.setStartPoint({5, 0, 25}, "A"), ErrorCode::StartEdgeNotFound);
    EXPECT_TRUE(service.startCandidates.empty());
    EXPECT_EQ(service.setEndPoint({5, 0, 25}, "A"), ErrorCode::EndEdgeNotFound);

    // A radius search that finds nothing.
    area.pathConfig.searchAroundStart = true;
    // The nearest edge is 5 away, well beyond a radius of 1.
    area.pathConfig.pathSearchRadius = 1.0f;
    EXPECT_EQ(service.setStartPoint({5, 0, 5}, "A"), ErrorCode::StartEdgeNotFound);

    // The region around the start holds no candidate's edge point: placed, but no path.
    area.obstacles.clear();
    area.pathConfig.searchAroundStart = false;
    area.pathConfig.checkRegion = true;
    // The start (5, 0, 5) is in the room, but its edge point (5, 0, 0) is not. Filtering it out is
    // no placement error, so Success comes with an empty candidate list and the failure shows up
    // in findPaths().
    area.regions["room"] = AreaBuilder::box(3, 3, 7, 7);
    EXPECT_EQ(service.setStartPoint({5, 0, 5}, "A"), ErrorCode::Success);
    EXPECT_TRUE(service.startCandidates.empty());
    EXPECT_EQ(service.setEndPoint({15, 0, 1}, "A"), ErrorCode::Success);
    EXPECT_EQ(service.findPaths(), ErrorCode::PathNotFound);
    EXPECT_TRUE(service.paths.empty());
}

TEST_F(Corridor, StartInsideAnObjectIsPulledOutOfIt) {
    struct Case {
        float outlineZ;
        Point3 start;
    };
    // The start is moved towards its edge point until it is 0.5 in front of the outline: 3.0 - 0.5
    // = 2.5. For the outline at 0.3 that would give -0.2, past the edge, so the start stops at the
    // edge point, z = 0.
    const Case cases[] = {{3.0f, {5, 0, 2.5f}}, {0.3f, {5, 0, 0}}};
    for (const Case& c : cases) {
        // Reusing the key replaces the outline of the previous case.
        area.obstacles["box"] = AreaBuilder::box(2, c.outlineZ, 8, 8);
        area.pathConfig.startPointInObject = true;
        ASSERT_EQ(route({5, 0, 5}, {15, 0, 1}), ErrorCode::Success);
        const auto first = points().front();
        EXPECT_NEAR(first.z, c.start.z, 1e-5) << c.outlineZ;
        EXPECT_NEAR(first.x, c.start.x, 1e-5) << c.outlineZ;
    }
}

TEST_F(Corridor, ConnectionTypesFilterAreaEdgesAndKeepTheirOwnCaches) {
    // Stubs before n0 and after n3, and an elevator edge (6) straight from n0 to n3.
    in.node("s0", -5, 0, 0);
    in.node("e0", 25, 0, 10);
    // The picks lie nearest to these stubs, so both ways run from n0 to n3 and only the part
    // between them is in question.
    in.edge("s0", "n0");
    in.edge("n3", "e0");
    // About 22.4 long against 30 through the corridor, so it wins whenever its link type is
    // allowed.
    in.edge("n0", "n3", 1, 1, 6);
    service.rebuild();
    auto throughCorridor = [&](int type) {
        service.setConnectionType(type);
        EXPECT_EQ(route({-3, 0, 0.5f}, {23, 0, 10.5f}), ErrorCode::Success);
        bool corridor = false;
        // n1 lies on the corridor way alone, which makes it a marker for the way taken.
        for (const auto& p : service.paths.front().points) corridor |= p.node == in.at("n1");
        return corridor;
    };
    EXPECT_FALSE(throughCorridor(0));
    EXPECT_TRUE(throughCorridor(3)); // a search cached for "any" would take the elevator here
    // Going back to 0 checks the other direction: the search made for type 3 must not be reused
    // here.
    EXPECT_FALSE(throughCorridor(0));
    EXPECT_TRUE(throughCorridor(1));
    EXPECT_FALSE(throughCorridor(2));
}

} // namespace
