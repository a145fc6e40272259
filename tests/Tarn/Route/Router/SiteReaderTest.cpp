#include "Route/RouteTestSupport.h"

#include "Tarn/Route/Router/Site.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using Router::Site;
using RouteTest::LogCapture;

// Two stages. S1 has nodes n1 (weight −1), n2 (weight 0) and n3, an edge n1→n2 with weights
// [0, 2] and an edge to a missing node, a joint from n1 to S2's m1 and one to an unknown id, and
// a layer "Walls" of outlines. S2 takes the project's selected configuration through an empty
// stage setting; S3 has no route layer.
const char* kProject = R"({
  "appendices": [
    {"type": "Other"},
    {"type": "AppendixARProject", "pathFinderConfig": "cfgB",
     "pathFinderConfigs": [
       {"uuid": "cfgA", "searchAroundStart": false, "pathSearchRadius": 7,
        "layers": [{"layer": "Walls", "checkLOS": true}, {"layer": "Rooms", "checkRegion": true}]},
       {"uuid": "cfgB", "stepBackDist": 2, "layers": []}
     ]}
  ],
  "stages": [
    {"name": "S1",
     "appendices": [{"type": "AppendixARStage", "pathFinderConfig": "cfgA"}],
     "layers": [
       {"name": "Route", "items": [
         {"itemType": 7, "uuid": "n1", "position": [0, 0, 0], "transitType": 7, "weight": -1,
          "joints": [["m1", 3], ["nobody", 1]]},
         {"itemType": 7.0, "uuid": "n2", "position": [3, 0, 4], "weight": 0},
         {"itemType": 7, "uuid": "n3", "position": [6, 0, 8]},
         {"itemType": 8, "uuid": "e1", "link.from": "n1", "link.to": "n2", "transitType": 5,
          "link.weights": [0, 2]},
         {"itemType": 8, "uuid": "e2", "link.from": "n2", "link.to": "ghost", "link.weights": [1, 1]},
         {"itemType": 3, "uuid": "other"}
       ]},
       {"name": "Walls", "items": [
         {"uuid": "w1", "vertices": [[0,0,0],[1,0,0],[1,0,1],[0,0,1],[0,0,0]]},
         {"uuid": "label"}
       ]},
       {"name": "Rooms", "items": [
         {"uuid": "r1", "vertices": [[0,0,0],[4,0,0],[4,0,4],[0,0,4],[0,0,0]]}
       ]}
     ]},
    {"name": "S2",
     "appendices": [{"type": "AppendixARStage", "pathFinderConfig": ""}],
     "layers": [{"name": "Route", "items": [
         {"itemType": 7, "uuid": "m1", "position": [0, 4, 0]}
     ]}]},
    {"name": "S3", "layers": [{"name": "Walls", "items": []}]}
  ]
})";

TEST(SiteReader, ProjectBecomesOneAreaPerStage) {
    LogCapture log;
    Site site;
    ASSERT_TRUE(site.readProject(json::parse(kProject)));
    ASSERT_EQ(site.areas.size(), 3u);
    const Router::Area& s1 = *site.areas.at("S1");
    const Router::Area& s2 = *site.areas.at("S2");
    const Router::Area& s3 = *site.areas.at("S3");

    ASSERT_EQ(s1.nodes.size(), 3u);
    Router::Node* n1 = s1.findNode("S1:n1");
    EXPECT_EQ(n1->weight, 0.5f);
    EXPECT_EQ(n1->nodeType, 7);
    EXPECT_EQ(s1.findNode("S1:n2")->weight, 0.0f);

    ASSERT_EQ(s1.edges.size(), 1u); // e2 names a missing node
    EXPECT_TRUE(log.contains("Router::Site::readProject() -> edge e2 names a missing node"));
    const Router::Edge& e1 = *s1.edges[0];
    EXPECT_EQ(e1.name, "S1:e1");
    EXPECT_EQ(e1.weight, 1.0f);
    EXPECT_EQ(e1.weight_1, 2.0f);
    EXPECT_EQ(e1.length, 5.0f);
    EXPECT_EQ(e1.linkType, 5);

    // S1's own configuration: flags missing at its level are true; the layer entries decide.
    EXPECT_FALSE(s1.pathConfig.searchAroundStart);
    EXPECT_TRUE(s1.pathConfig.checkLOS);
    EXPECT_EQ(s1.pathConfig.pathSearchRadius, 7.0f);
    ASSERT_EQ(s1.obstacles.size(), 1u);
    EXPECT_EQ(s1.obstacles.at("w1").size(), 5u);
    ASSERT_EQ(s1.regions.size(), 1u);
    EXPECT_EQ(s1.regions.count("r1"), 1u);
    // S2 takes the selected configuration.
    EXPECT_EQ(s2.pathConfig.stepBackDist, 2.0f);
    EXPECT_TRUE(s2.obstacles.empty());
    // S3 has no route layer: construction defaults.
    EXPECT_TRUE(s3.nodes.empty());
    EXPECT_EQ(s3.pathConfig.pathSearchRadius, 32.0f);

    const auto& joints = site.joints.at("S1");
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_EQ(joints[0].snode, n1);
    EXPECT_EQ(joints[0].enode, s2.findNode("S2:m1"));
    EXPECT_EQ(joints[0].weight, 3.0f);
    EXPECT_EQ(joints[0].weight_1, 0.0f);
    EXPECT_EQ(joints[0].linkType, 7);
    EXPECT_EQ(joints[1].enode, nullptr);

    site.rebuild();
    EXPECT_EQ(site.route->nodeCount(), 2);
    EXPECT_EQ(site.route->edgeCount(), 1);
    // Node weights: −1 was stored as 0.5, the factor keeps it; 0 becomes factor 1.
    EXPECT_EQ(s1.route->findNode(n1)->weight, 0.5f);
    EXPECT_EQ(s1.route->findNode(s1.findNode("S1:n2"))->weight, 1.0f);
}

TEST(SiteReader, AFailedReadingKeepsTheSite) {
    LogCapture log;
    Site site;
    ASSERT_TRUE(site.readProject(json::parse(kProject)));
    json bad = json::parse(kProject);
    bad["stages"][0]["layers"][0]["items"][0]["joints"][0] = "m1"; // a joint entry that is no array
    EXPECT_FALSE(site.readProject(bad));
    EXPECT_TRUE(log.contains("Router::Site::readProject() ->"));
    EXPECT_EQ(site.areas.size(), 3u);
    EXPECT_EQ(site.joints.at("S1").size(), 2u);

    json noWeights = json::parse(kProject);
    noWeights["stages"][0]["layers"][0]["items"][3].erase("link.weights");
    EXPECT_FALSE(site.readProject(noWeights));
}

TEST(SiteReader, LayersDocumentReadsAreasAndConnections) {
    LogCapture log;
    const json document = json::parse(R"({
      "layers": {
        "A": {"pathConfig": {}, "nodes": {"A:a": {"pos": [0,0,0]}}, "edges": {},
              "obstacles": {}, "regions": {}},
        "B": {"pathConfig": {}, "nodes": {"B:b": {"pos": [0,4,0]}}, "edges": {},
              "obstacles": {}, "regions": {}}
      },
      "connections": [
        {"id": "c1", "edges": [{"link_id": "up", "snode": "A:a", "enode": "B:b", "linkType": 7,
                                "width": 4, "weight": 2}]},
        {"id": "c2", "edges": [{"link_id": "lost", "snode": "A:a", "enode": "C:c"}]},
        {"id": "c1", "edges": [{"link_id": "down", "snode": "B:b", "enode": "A:a"}]}
      ]
    })");
    Site site;
    ASSERT_TRUE(site.readLayers(document));
    EXPECT_EQ(site.areas.size(), 2u);
    ASSERT_EQ(site.joints.at("c1").size(), 1u);
    EXPECT_EQ(site.joints.at("c1")[0].name, "down"); // the later connection of one id wins
    EXPECT_TRUE(site.joints.at("c2").empty());
    EXPECT_TRUE(log.contains("names a missing node"));
    site.rebuild();
    EXPECT_EQ(site.route->edgeCount(), 1);
}

TEST(SiteReader, OffsetPolygonMovesCornersAlongTheirBisectors) {
    const Router::Polygon square = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}};
    const Router::Polygon out = Router::OffsetPolygon(square, 0.01f);
    ASSERT_EQ(out.size(), 5u);
    const float expected[5][2] = {
            {-0.01f, -0.01f}, {1.01f, -0.01f}, {1.01f, 1.01f}, {-0.01f, 1.01f}, {-0.01f, -0.01f}};
    for (int k = 0; k < 5; ++k) {
        // The side depends on the winding: this one grows.
        EXPECT_NEAR(out[k].x, expected[k][0], 1e-6) << k;
        EXPECT_NEAR(out[k].z, expected[k][1], 1e-6) << k;
        EXPECT_EQ(out[k].y, 0.0f);
    }
    EXPECT_EQ(Router::OffsetPolygon(square, 0.0f), square);
    // Fewer than three distinct corners: unchanged, no division by zero.
    const Router::Polygon line = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(Router::OffsetPolygon(line, 0.01f), line);
}

} // namespace
