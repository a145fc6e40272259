/*
 * Checks how areas and sites are loaded and turned into search graphs: config and JSON reading,
 * small text and geometry helpers, node and edge weights, and the global graph that joins areas.
 * Raw weights stay in the nodes and edges; rebuilding converts them to factors in each area's
 * graph. Site::rebuild() then links the joint nodes of the areas through joint edges and shortcuts
 * found by searching within an area. LogCapture confirms that skipped or rejected input is
 * reported.
 */
#include "Route/RouteTestSupport.h"

#include "Tarn/Route/Router/Site.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using Router::Area;
using Router::Site;
using RouteTest::AreaBuilder;
using RouteTest::LogCapture;

TEST(RouterData, PathConfigDefaultsDifferBetweenConstructionAndReading) {
    Router::PathConfig built;
    EXPECT_FALSE(built.checkRegion || built.checkLOS || built.use4DirectionSearch ||
                 built.startPointInObject || built.endPointInObject || built.searchAroundStart ||
                 built.searchAroundEnd || built.stepBackOnTransition);
    EXPECT_EQ(built.stepBackDist, 0.5f);
    EXPECT_EQ(built.pathSearchRadius, 32.0f);

    Router::PathConfig read;
    // A key absent from the JSON turns a switch on and sets a number to 0, so reading an empty
    // object does not keep the constructed values.
    read.read(json::object());
    EXPECT_TRUE(read.checkRegion && read.checkLOS && read.use4DirectionSearch &&
                read.startPointInObject && read.endPointInObject && read.searchAroundStart &&
                read.searchAroundEnd && read.stepBackOnTransition);
    EXPECT_EQ(read.stepBackDist, 0.0f);
    EXPECT_EQ(read.pathSearchRadius, 0.0f);

    // Absent keys get the reading defaults again; the integer 4 is accepted for a float.
    read.read(json{{"checkLOS", false}, {"pathSearchRadius", 4}});
    EXPECT_FALSE(read.checkLOS);
    EXPECT_EQ(read.pathSearchRadius, 4.0f);
}

TEST(RouterData, SmallHelpers) {
    struct Split {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the front and in the middle but dropped at the end, so "a:" gives
    // one piece and ":a" gives two.
    const Split splits[] = {
            {"a:b", {"a", "b"}},
            {"a:", {"a"}},
            {":a", {"", "a"}},
            {"a::b", {"a", "", "b"}},
            {"", {}},
            {"F1:q7Lw0nUgRMOxRk0m1oB3xA==", {"F1", "q7Lw0nUgRMOxRk0m1oB3xA=="}},
    };
    for (const Split& s : splits) EXPECT_EQ(Router::SplitString(s.text, ':'), s.pieces) << s.text;

    EXPECT_EQ(Router::FormatPosition(1.0f, 2.5f, 0.0f), "1.000000, 2.500000, 0.000000");

    // A positive weight is its own factor and 0 means 1. The negative rows fit 1 / (1 - w): -1
    // gives 1 / 2 and -3 gives 1 / 4, so a negative weight makes a way cheaper without making its
    // cost negative.
    const std::pair<float, float> weights[] = {
            {2.0f, 2.0f}, {0.0f, 1.0f}, {-1.0f, 0.5f}, {-3.0f, 0.25f}};
    for (auto [w, factor] : weights) EXPECT_EQ(Router::WeightFactor(w), factor) << w;

    struct Closest {
        Router::Point3 p;
        float squared, t;
    };
    // The distance is squared and t is held within 0 to 1: x = 12 lies 2 past the end, giving 4
    // and t = 1.
    const Closest closest[] = {
            {{-1, 0, 0}, 1.0f, 0.0f}, // before a
            {{12, 0, 0}, 4.0f, 1.0f}, // after b
            {{4, 0, 3}, 9.0f, 0.4f},  // beside the segment
    };
    for (const Closest& c : closest) {
        auto [s, t] = Router::PointSegmentDistance({0, 0, 0}, {10, 0, 0}, c.p);
        EXPECT_FLOAT_EQ(s, c.squared);
        EXPECT_FLOAT_EQ(t, c.t);
    }
    // A segment whose ends coincide divides by nothing.
    EXPECT_EQ(Router::PointSegmentDistance({1, 0, 1}, {1, 0, 1}, {1, 0, 3}).first, 4.0f);
}

// Mixes the accepted forms: nodeType as number, boolean or absent, weights that are negative, zero
// or absent, and an edge e3 whose end node does not exist. The failure test below damages copies
// of it.
const char* kAreaJson = R"({
    "pathConfig": {"searchAroundStart": false},
    "nodes": {
        "A:n1": {"pos": [0, 0, 0], "nodeType": 7, "weight": -1},
        "A:n2": {"pos": [10, 0, 0], "nodeType": true},
        "A:n3": {"pos": [10, 0, 10], "weight": 2.5}
    },
    "edges": {
        "e1": {"snode": "A:n1", "enode": "A:n2", "width": 10},
        "e2": {"snode": "A:n2", "enode": "A:n3", "width": 10, "weight": -1, "weight_1": 0, "linkType": 6},
        "e3": {"snode": "A:n3", "enode": "A:missing", "width": 3}
    },
    "obstacles": {"o1": [[1, 0, 1], [2, 0, 1], [2, 0, 2]]},
    "regions": {}
})";

TEST(RouterData, AreaReadsItsJsonAndSkipsEdgesToMissingNodes) {
    LogCapture log;
    Area area("A");
    ASSERT_TRUE(area.read(json::parse(kAreaJson)));
    EXPECT_FALSE(area.pathConfig.searchAroundStart);
    EXPECT_TRUE(area.pathConfig.checkLOS);
    ASSERT_EQ(area.nodes.size(), 3u);
    const Router::Node* n1 = area.findNode("A:n1");
    EXPECT_EQ(n1->nodeType, 7);
    EXPECT_EQ(n1->weight, -1.0f); // stored raw
    // A boolean true is read as the number 1.
    EXPECT_EQ(area.findNode("A:n2")->nodeType, 1);
    EXPECT_EQ(area.findNode("A:n3")->pos.z, 10.0f);

    // An edge to an unknown node costs only that edge: read() still succeeds and keeps the other
    // two.
    ASSERT_EQ(area.edges.size(), 2u);
    EXPECT_TRUE(log.contains("Router::Area::read() -> edge e3 names a missing node"));
    const Router::Edge& e1 = *area.edges[0];
    EXPECT_EQ(e1.length, 10.0f);
    // Missing weights keep the default factor 1 both ways, so e1 is listed at both nodes.
    EXPECT_EQ(e1.weight, 1.0f);
    EXPECT_EQ(e1.weight_1, 1.0f);
    EXPECT_EQ(n1->edges.size(), 1u);
    // e2 has weight_1 0: listed only at its start node.
    EXPECT_EQ(area.findNode("A:n2")->edges.size(), 2u);
    EXPECT_EQ(area.findNode("A:n3")->edges.size(), 0u);
    EXPECT_EQ(area.obstacles.at("o1").size(), 3u);

    // The graph takes factors: node weight −1 → 0.5, weight −1 → 0.5, weight_1 0 → 1.
    area.rebuildGraph();
    const auto& g = *area.route;
    EXPECT_EQ(g.findNode(area.findNode("A:n1"))->weight, 0.5f);
    EXPECT_EQ(g.findNode(area.findNode("A:n3"))->weight, 2.5f);
    Router::Search d(&g);
    // A step costs length times edge factor plus the factor of the node being left: n2 has no
    // weight, so 1.0 is added, while the way back leaves n3 and adds 2.5. The way back exists in
    // the graph although e2 is not listed at n3.
    EXPECT_EQ(d.edgeCost(area.findNode("A:n2"), area.findNode("A:n3")), 10.0f * 0.5f + 1.0f);
    EXPECT_EQ(d.edgeCost(area.findNode("A:n3"), area.findNode("A:n2")), 10.0f * 1.0f + 2.5f);
}

TEST(RouterData, AreaKeepsItsContentWhenReadingFails) {
    LogCapture log;
    Area area("A");
    ASSERT_TRUE(area.read(json::parse(kAreaJson)));
    json bad = json::parse(kAreaJson);
    // The damage sits in the first node, yet the three nodes from the earlier read must survive.
    bad["nodes"]["A:n1"]["pos"] = "here";
    EXPECT_FALSE(area.read(bad));
    EXPECT_TRUE(log.contains("Router::Area::read() ->"));
    EXPECT_EQ(area.nodes.size(), 3u);
    json missing = json::parse(kAreaJson);
    // Even an empty section is required: without "regions" the whole read fails.
    missing.erase("regions");
    EXPECT_FALSE(area.read(missing));
    EXPECT_EQ(area.edges.size(), 2u);
}

// Two areas: A with a–b–c (joints at a and c) and an island d, B with x.
struct TwoAreas : ::testing::Test {
    Site site;
    // The site owns the areas and the references point at those objects, so `site` must be
    // declared first and the areas must stay in place.
    Area& a = *(site.areas["A"] = std::make_unique<Area>("A"));
    Area& b = *(site.areas["B"] = std::make_unique<Area>("B"));
    AreaBuilder inA{a};
    AreaBuilder inB{b};

    void SetUp() override {
        inA.node("a", 0, 0, 0);
        inA.node("b", 10, 0, 0);
        inA.node("c", 20, 0, 0);
        inA.node("d", 50, 0, 0);
        inA.edge("a", "b");
        inA.edge("b", "c");
        inB.node("x", 0, 4, 0);
    }
    Router::Edge joint(Router::Node* from, Router::Node* to, float weight, int link = 7) {
        Router::Edge e;
        e.snode = from;
        e.enode = to;
        e.weight = weight;
        // A fixed length that is not measured from the node positions, so moving nodes does not
        // change the joints.
        e.length = 4.0f;
        e.linkType = link;
        return e;
    }
};

TEST_F(TwoAreas, RebuildJoinsJointNodesOfOneAreaByShortcuts) {
    site.joints["A"] = {joint(inA.at("a"), inB.at("x"), 2.0f),
                        joint(inA.at("c"), inB.at("x"), 0.0f),
                        joint(inA.at("d"), inB.at("x"), 1.0f)};
    site.rebuild();
    const auto& g = *site.route;
    // Being named by a joint is enough: c and d count as joint nodes whatever the weight of their
    // joint.
    EXPECT_EQ(a.jointNodes.size(), 3u);
    EXPECT_EQ(b.jointNodes.size(), 1u);
    // a, c, d and x; b belongs to no joint and stays out of the global graph.
    EXPECT_EQ(g.nodeCount(), 4);
    // Joint edges only for weight > 0, raw weight.
    const auto* ax = g.findNode(inA.at("a"))->edges.find(inB.at("x"));
    ASSERT_NE(ax, nullptr);
    EXPECT_EQ(ax->weight, 2.0f);
    EXPECT_EQ(ax->linkType, 7);
    EXPECT_FALSE(g.hasEdge(inA.at("c"), inB.at("x")));
    // a and c reach each other at 20 + two vertex factors of 1: shortcuts of length −22.
    const auto* ac = g.findNode(inA.at("a"))->edges.find(inA.at("c"));
    ASSERT_NE(ac, nullptr);
    // From a to c: 10 + 1 for leaving a, then 10 + 1 for leaving b. The shortcut stores this sum
    // with a negative sign, which sets it apart from the joint edges with their positive length.
    EXPECT_EQ(ac->length, -22.0f);
    EXPECT_EQ(ac->weight, 1.0f);
    EXPECT_EQ(ac->linkType, 0);
    EXPECT_TRUE(g.hasEdge(inA.at("c"), inA.at("a")));
    // The island d reaches no other joint node: no shortcut.
    EXPECT_FALSE(g.hasEdge(inA.at("d"), inA.at("a")));
    EXPECT_FALSE(g.hasEdge(inA.at("a"), inA.at("d")));
    // x is the only joint node of B: no shortcut there. 3 joint edges (2 with weight) + 2 shortcuts.
    EXPECT_EQ(g.edgeCount(), 4);
}

TEST_F(TwoAreas, ClearAndRebuildWithoutJointsLeavesAnEmptyGlobalGraph) {
    site.joints["A"] = {joint(inA.at("a"), inB.at("x"), 2.0f)};
    site.rebuild();
    auto generation = site.generation();
    site.clear();
    // The generation must grow on clear(), so that a holder of an older number can tell the
    // content has changed.
    EXPECT_GT(site.generation(), generation);
    EXPECT_TRUE(a.nodes.empty());
    EXPECT_TRUE(site.joints.empty());
    // The fixture's reference is used again here, so clear() has to empty the Area in place, not
    // replace it.
    inA.node("p", 0, 0, 0);
    inA.node("q", 3, 0, 4);
    inA.edge("p", "q");
    site.rebuild();
    EXPECT_EQ(site.route->nodeCount(), 0);
    EXPECT_EQ(a.route->nodeCount(), 2);
    // One edge open both ways counts as two directed edges.
    EXPECT_EQ(a.route->edgeCount(), 2);
    EXPECT_TRUE(a.jointNodes.empty());
}

TEST_F(TwoAreas, RebuildDropsCachedAreaSearches) {
    // This pointer is used again after the second rebuild, so rebuilding must leave the nodes
    // where they are.
    Router::Node* from = inA.at("a");
    site.rebuild();
    EXPECT_EQ(a.cachedSearch(from).distanceOf(inA.at("c")), 22.0f);
    inA.node("e", 0, 0, 5);
    inA.edge("a", "e");
    inA.edge("e", "c");
    // The way through b now costs 10 + 1 + 10 + 100 = 121, so the new way through e, about 27.6,
    // has to win.
    a.findNode("A:b")->weight = 100.0f;
    site.rebuild();
    // The cache made before the rebuild would still say 22 through b.
    EXPECT_EQ(a.cachedSearch(from).distanceOf(inA.at("b")), 11.0f);
    EXPECT_FLOAT_EQ(a.cachedSearch(from).distanceOf(inA.at("c")),
                    5.0f + Router::Distance({0, 0, 5}, {20, 0, 0}) + 2.0f);
}

TEST_F(TwoAreas, EdgesWithoutBothNodesAreSkippedAtRebuild) {
    LogCapture log;
    // addEdge() takes an edge with an unknown end; it is dropped with a log line when the graph is
    // built.
    a.addEdge("A:a", "A:nowhere", 1.0f, 1.0f, 1.0f, 0);
    site.rebuild();
    EXPECT_TRUE(log.contains("Router::Area::rebuildGraph() -> edge without both nodes skipped"));
    // a–b and b–c in both directions; the incomplete edge adds nothing.
    EXPECT_EQ(a.route->edgeCount(), 4);
}

} // namespace
