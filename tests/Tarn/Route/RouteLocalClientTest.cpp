/*
 * Drives the local routing client from filling a site to asking for routes through it. Builder
 * calls act on the selected area, and joints to other areas wait there until commitEdges() puts
 * them in the site's list. A rebuild then makes the global graph, and request() ties its start and
 * end points to nearby edges, searches, and returns points whose ids carry the area name, such as
 * F1:st. The tests cover the choice of stairs or elevator, changes to the site between requests,
 * and the messages of failed requests.
 */
#include "RouteTestSupport.h"

#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteService.h"

#include <gtest/gtest.h>

namespace {

using Tarn::Route::RouteLocalClient;
using Tarn::Route::RoutePathConfig;
using Tarn::Route::RoutePathPoint;
using Tarn::Route::RouteResult;
using RouteTest::At;
using RouteTest::LogCapture;

std::vector<std::string> Ids(const RouteResult& r) {
    std::vector<std::string> ids;
    for (const auto& p : r.path) ids.push_back(p.id);
    return ids;
}

// Two floors 4 apart, each a corridor st (0) – mid (10) – el (20) along x; stairs join the st
// nodes (transit 7), an elevator the el nodes (transit 6), both ways.
struct TwoFloors : ::testing::Test {
    RouteLocalClient client;

    void SetUp() override { fill({}); }

    // Builds the site in two passes, because a joint names a node on the other floor and so needs
    // the nodes of both floors in place. It clears first, so a test can call it again with another
    // configuration.
    void fill(const RoutePathConfig& config) {
        client.clear();
        for (const char* floor : {"F1", "F2"}) client.selectArea(floor, true);
        for (const char* floor : {"F1", "F2"}) {
            // With false the call only finds an area, so this relies on the loop above having
            // created both.
            ASSERT_TRUE(client.selectArea(floor, false));
            client.setPathConfig(config);
            const double y = floor[1] == '1' ? 0.0 : 4.0;
            client.addNode("st", {0, y, 0}, 0.0f, 7);
            client.addNode("mid", {10, y, 0}, 0.0f, 0);
            client.addNode("el", {20, y, 0}, 0.0f, 6);
            client.addEdge("st", "mid", 10, 0.0f, 0.0f, 0);
            client.addEdge("mid", "el", 10, 0.0f, 0.0f, 0);
        }
        for (const char* floor : {"F1", "F2"}) {
            client.selectArea(floor, false);
            const std::string other = floor[1] == '1' ? "F2" : "F1";
            client.addJoint("st", "st", other, 4.0, 1.0f, 7);
            client.addJoint("el", "el", other, 4.0, 1.0f, 6);
            // Has to come before the next selectArea(), because changing the area discards joints
            // that are not committed.
            client.commitEdges();
        }
        client.update();
    }
    // Both points lie 1 beside their corridor: the start projects to F1:sp at (9, 0, 0) and the
    // end to F2:ep at (1, 4, 0).
    RouteResult upstairs() { return client.request(At("F1", 9, 0, 1), At("F2", 1, 4, 1)); }
};

TEST_F(TwoFloors, ConnectionTypesChooseStairsElevatorOrNothing) {
    const std::vector<std::string> byStairs = {"F1:startPoint", "F1:sp", "F1:st",
                                               "F2:st",         "F2:ep", "F2:endPoint"};
    const std::vector<std::string> byElevator = {
            "F1:startPoint", "F1:sp", "F1:mid", "F1:el", "F2:el", "F2:mid", "F2:ep", "F2:endPoint"};
    struct Case {
        int type;
        bool ok;
        std::vector<std::string> ids;
        double distance;
    };
    // The distances leave out the 4 of the joint. By stairs: 1 to the corridor, 9 to st, then 1 to
    // ep and 1 to the end point, 12 in all. By elevator: 1 + 1 + 10 + 10 + 9 + 1 = 32.
    const Case cases[] = {
            {0, true, byStairs, 12.0},   // "Any"
            {2, true, byElevator, 32.0}, // "Elevator Only"
            {3, true, byStairs, 12.0},   // "Stair Only"
            {0, true, byStairs, 12.0},   // back to "Any": nothing of "Elevator Only" stays
            {1, false, {}, 0.0},         // "Escalator Only": no way up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LogCapture log;
        client.setConnectionType(c.type);
        // Updates before counting, so that the rebuild caused by the new connection type does not
        // fall between the two counts and only the request's own vertices could make them differ.
        const std::int64_t globalVertices = [&] {
            client.update();
            return client.service().site.route->nodeCount();
        }();
        RouteResult r = upstairs();
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(Ids(r), c.ids);
        EXPECT_NEAR(r.distance, c.distance, 1e-4);
        if (!c.ok) {
            EXPECT_TRUE(log.contains(
                    "Route::RouteLocalClient::request() -> error occured, code : 256"));
        }
        // The request's own vertices and edges leave the global graph with it.
        EXPECT_EQ(client.service().site.route->nodeCount(), globalVertices);
    }
}

TEST_F(TwoFloors, AStartAtAnEdgeEndJoinsItsNodeDirectly) {
    // The start projects exactly onto st at x = 0, so the path goes there without an F1:sp point
    // between.
    RouteResult r = client.request(At("F1", 0, 0, 1), At("F2", 1, 4, 1));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Ids(r), (std::vector<std::string>{"F1:startPoint", "F1:st", "F2:st", "F2:ep",
                                                "F2:endPoint"}));
    // Start to st, st to ep and ep to the end point are 1 each; the joint again adds nothing.
    EXPECT_NEAR(r.distance, 1.0 + 1.0 + 1.0, 1e-5);
}

TEST_F(TwoFloors, JointsLeadIntoAnAreaThatListsNoneOfItsOwn) {
    // Only F1 lists joints (F1 → F2): a route up is found through the end area's joint nodes,
    // a route down has no joint to take.
    client.selectArea("F2", false);
    // Nothing is pending after the selection, and a commit replaces the area's list rather than
    // adding to it.
    client.commitEdges(); // F2's list becomes empty
    RouteResult up = upstairs();
    ASSERT_TRUE(up.ok);
    EXPECT_EQ(Ids(up)[3], "F2:st");
    EXPECT_FALSE(client.request(At("F2", 1, 4, 1), At("F1", 9, 0, 1)).ok);
}

TEST_F(TwoFloors, ResultPointsCarryAreasHeightsAndTransitTypes) {
    RouteResult r = upstairs();
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.path.size(), 6u);
    EXPECT_EQ(r.path[2].area, "F1");
    // The type comes from the st node, added with 7; the start point belongs to no transition and
    // has 0.
    EXPECT_EQ(r.path[2].transitType, 7);
    EXPECT_EQ(r.path[3].area, "F2");
    EXPECT_DOUBLE_EQ(r.path[3].y, 4.0);
    EXPECT_EQ(r.path[0].transitType, 0);
    EXPECT_DOUBLE_EQ(r.path[0].x, 9.0);
    // The first point keeps the requested position; its projection onto the corridor would have z
    // = 0.
    EXPECT_DOUBLE_EQ(r.path[0].z, 1.0);
}

TEST_F(TwoFloors, PointsStepBackFromTheTransition) {
    RoutePathConfig config;
    config.stepBackOnTransition = true;
    config.stepBackDistance = 0.5f;
    // Clears the site made by SetUp() and sets the configuration on both new areas.
    fill(config);
    RouteResult r = upstairs();
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.path.size(), 6u);
    // F1:st moves 0.5 back toward F1:sp (9, 0, 0); F2:st 0.5 toward F2:ep (1, 4, 0).
    EXPECT_NEAR(r.path[2].x, 0.5, 1e-5);
    EXPECT_NEAR(r.path[3].x, 0.5, 1e-5);
    // Points whose neighbours share their area stay.
    EXPECT_NEAR(r.path[1].x, 9.0, 1e-5);
    EXPECT_NEAR(r.path[4].x, 1.0, 1e-5);
}

TEST_F(TwoFloors, ClearedAndRefilledSiteNeverAnswersFromOldResults) {
    // Runs a search on the old site first, so that there is an earlier result that could wrongly
    // be reused.
    RouteResult before = client.request(At("F1", 1, 0, 1), At("F1", 19, 0, 1));
    ASSERT_TRUE(before.ok);
    // Refill F1 with a corridor twice as long (the freed nodes' addresses may come back).
    client.clear();
    client.selectArea("F1", true);
    client.addNode("st", {0, 0, 0}, 0.0f, 7);
    client.addNode("mid", {20, 0, 0}, 0.0f, 0);
    client.addNode("el", {40, 0, 0}, 0.0f, 6);
    client.addEdge("st", "mid", 20, 0.0f, 0.0f, 0);
    client.addEdge("mid", "el", 20, 0.0f, 0.0f, 0);
    RouteResult after = client.request(At("F1", 1, 0, 1), At("F1", 39, 0, 1));
    ASSERT_TRUE(after.ok);
    // Before: 1 + 18 + 1 = 20. After: 1 + 38 + 1 = 40, so the difference is exactly the 20 by
    // which the corridor section grew.
    EXPECT_NEAR(after.distance, before.distance + 20.0, 1e-4);
    ASSERT_GE(after.path.size(), 4u);
    // Third from the end, ahead of the projected end and the end point, comes mid, now at x = 20
    // instead of 10.
    EXPECT_DOUBLE_EQ(after.path[after.path.size() - 3].x, 20.0);
}

TEST(RouteLocalClient, BuilderOperationsNeedASelection) {
    RouteLocalClient client;
    EXPECT_FALSE(client.addNode("a", {0, 0, 0}, 0.0f, 0));
    EXPECT_FALSE(client.addEdge("a", "b", 1, 0, 0, 0));
    EXPECT_FALSE(client.commitEdges());
    EXPECT_FALSE(client.selectLayer("walls"));
    // False only looks an area up, so it fails for one that does not exist; true creates it.
    EXPECT_FALSE(client.selectArea("F1", false));
    EXPECT_TRUE(client.selectArea("F1", true));
    EXPECT_FALSE(client.addJoint("a", "b", "nowhere", 1, 1, 0));

    // A layer entry with neither flag is never selected.
    RoutePathConfig config;
    // The first flag makes a layer hold regions, the second obstacles; the outlines added below
    // land in the matching map of the area.
    config.layers = {{"plain", false, false}, {"walls", false, true}, {"rooms", true, false}};
    EXPECT_TRUE(client.setPathConfig(config));
    const Router::Area& area = *client.service().getArea("F1", false);
    // The configuration sets neither check by name; with an obstacle layer and a region layer
    // listed, the area has both on.
    EXPECT_TRUE(area.pathConfig.checkLOS);
    EXPECT_TRUE(area.pathConfig.checkRegion);
    EXPECT_FALSE(client.selectLayer("plain"));
    const std::vector<std::array<double, 3>> outline = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    // The refused layer leaves nothing selected, so the outline has nowhere to go.
    EXPECT_FALSE(client.addRegion("r1", outline));
    EXPECT_TRUE(client.selectLayer("walls"));
    EXPECT_TRUE(client.addRegion("w1", outline));
    EXPECT_TRUE(client.selectLayer("rooms"));
    EXPECT_TRUE(client.addRegion("r1", outline));
    EXPECT_EQ(area.obstacles.at("w1").size(), 3u);
    EXPECT_EQ(area.regions.at("r1").size(), 3u);
    EXPECT_EQ(area.obstacles.count("r1"), 0u);
}

TEST(RouteLocalClient, FirstNodeStaysAndJointsWaitForCommit) {
    RouteLocalClient client;
    client.selectArea("F2", true);
    client.addNode("x", {0, 4, 0}, 0.0f, 0);
    client.selectArea("F1", true);
    EXPECT_TRUE(client.addNode("a", {1, 2, 3}, 2.0f, 7));
    // A second node with a name already taken is refused whole: position, weight and type stay
    // those of the first.
    EXPECT_FALSE(client.addNode("a", {9, 9, 9}, 5.0f, 6));
    const Router::Node* a = client.service().getArea("F1", false)->findNode("F1:a");
    EXPECT_EQ(a->pos.x, 1.0f);
    EXPECT_EQ(a->weight, 2.0f);
    EXPECT_EQ(a->nodeType, 7);

    auto& joints = client.service().site.joints;
    // Accepted, but still pending: selecting F2 and then F1 again throws it away before the
    // commit.
    EXPECT_TRUE(client.addJoint("a", "x", "F2", 4, 1, 7));
    client.selectArea("F2", false);
    client.selectArea("F1", false);
    client.commitEdges();
    EXPECT_TRUE(joints.at("F1").empty()); // the joint went with the change of area

    client.addJoint("a", "x", "F2", 4, 1, 7);
    client.addJoint("a", "x", "F2", 4, 1, 6);
    client.commitEdges();
    // One commit may hold several joints between the same two nodes, here with types 7 and 6.
    EXPECT_EQ(joints.at("F1").size(), 2u);
    client.addJoint("a", "x", "F2", 4, 1, 5);
    client.commitEdges();
    // Replacing rather than appending leaves 1 joint, where appending would make 3.
    ASSERT_EQ(joints.at("F1").size(), 1u);
    EXPECT_EQ(joints.at("F1")[0].linkType, 5);
    EXPECT_EQ(joints.at("F1")[0].weight_1, 1.0f);
    EXPECT_EQ(joints.at("F1")[0].enode->name, "F2:x");
}

TEST(RouteLocalClient, ConnectionTypeChangesMakeTheClientDirty) {
    RouteLocalClient client;
    // Starts from a client that is up to date, so that a later dirty state can only come from the
    // type change.
    client.update();
    // Type 0 is already in force, so the call reports no change and asks for no rebuild.
    EXPECT_FALSE(client.setConnectionType(0));
    EXPECT_FALSE(client.dirty());
    EXPECT_TRUE(client.setConnectionType(3));
    EXPECT_TRUE(client.dirty());
    EXPECT_TRUE(client.service().stairOnly);
    EXPECT_EQ(client.service().cacheIndex, 3);
    client.request(At("", 0, 0, 0), At("", 0, 0, 0));
    EXPECT_FALSE(client.dirty()); // the request rebuilt first
}

TEST(RouteLocalClient, FailedRequestsSayWhy) {
    LogCapture log;
    RouteLocalClient client;
    client.selectArea("F1", true);
    client.addNode("a", {0, 0, 10}, 0.0f, 0);
    client.addNode("b", {10, 0, 10}, 0.0f, 0);
    client.addEdge("a", "b", 10, 0.0f, 0.0f, 0);

    RouteResult r = client.request(At("Basement", 0, 0, 0), At("F1", 0, 0, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(log.contains(
            "Route::RouteLocalClient::request() -> area not found, from : Basement, to : F1"));
    // The failed request looked the area up without creating it.
    EXPECT_EQ(client.service().getArea("Basement", false), nullptr);

    // Every edge hidden behind an obstacle: no start edge, and no search.
    RoutePathConfig config;
    config.layers = {{"walls", false, true}};
    client.setPathConfig(config);
    // The wall spans x from -5 to 15 and z from 4 to 5, so it lies between a point at z = 0 and
    // the whole corridor at z = 10, while a point at z = 9 sees the corridor.
    client.selectLayer("walls");
    client.addRegion("wall", std::vector<std::array<double, 3>>{
                                     {-5, 0, 4}, {15, 0, 4}, {15, 0, 5}, {-5, 0, 5}});
    r = client.request(At("F1", 5, 0, 0), At("F1", 5, 0, 9));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(log.contains("Route::RouteLocalClient::request() -> starting edge not found"));
    EXPECT_TRUE(client.service().paths.empty());
    // With the points swapped the start finds its edge, so the request gets as far as the end and
    // fails there with the other message.
    r = client.request(At("F1", 5, 0, 9), At("F1", 5, 0, 0));
    EXPECT_TRUE(log.contains("Route::RouteLocalClient::request() -> ending edge not found"));
}

} // namespace
