/*
 * Checks a directed, weighted graph keyed by node pointers and the Dijkstra search that runs over
 * it. Nodes have to be added before the edges that name them; a search then reads the graph
 * through a pointer and returns the distance and predecessor of the vertices it reached, which
 * buildPath() turns into a list of steps. Small hand-made graphs pin down single rules such as
 * ties, filters, caching and removal. The last test compares whole searches with a simple
 * reference on random grids.
 */
#include "Tarn/Route/Dijkstra.h"
#include "Tarn/Route/Router/Node.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <random>

namespace {

using Key = Router::Node*;
using Graph = Route<Key>;

// Makes the keys for the tests. The graph identifies vertices by address, so the nodes sit in a
// deque, which does not move its elements when it grows at the end; a vector could leave earlier
// keys dangling.
struct Vertices {
    std::deque<Router::Node> storage;
    // Creates the missing nodes up to i on first use: v[5] on an empty object makes v0 to v5.
    // Repeated calls with one index return the same address.
    Key operator[](std::size_t i) {
        while (storage.size() <= i) storage.emplace_back("v" + std::to_string(storage.size()));
        return &storage[i];
    }
};

TEST(RouteGraph, FirstAddWinsForNodesAndEdges) {
    Vertices v;
    Graph g;
    g.addNode(v[0], 1.0f);
    g.addNode(v[0], 5.0f);
    // The node comes in with a null key; addNode() fills in the key it is stored under, as checked
    // below.
    g.addNode(v[1], std::make_unique<RouteNode<Key>>(nullptr, 2.0f));
    g.addNode(v[1], std::make_unique<RouteNode<Key>>(nullptr, 9.0f));
    EXPECT_EQ(g.nodeCount(), 2);
    EXPECT_EQ(g.findNode(v[0])->weight, 1.0f);
    EXPECT_EQ(g.findNode(v[1])->weight, 2.0f);
    EXPECT_EQ(g.findNode(v[1])->key, v[1]);

    // The flag asks for both directions, so this one call counts as two edges.
    g.addEdge(v[0], v[1], 3.0f, 1.0f, true, 4);
    g.addEdge(v[0], v[1], 7.0f, 2.0f, false, 5);
    // Both directions between the two vertices exist already, so this edge is dropped along with
    // its differing target v[2], and the count stays at 2.
    g.addEdge(v[0], v[1], RouteEdge<Key>{v[2], 8.0f, 3.0f, 6}, true);
    EXPECT_EQ(g.edgeCount(), 2);
    const auto* e = g.findNode(v[0])->edges.find(v[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, 3.0f);
    EXPECT_EQ(e->weight, 1.0f);
    EXPECT_EQ(e->linkType, 4);
    EXPECT_NE(g.findNode(v[1])->edges.find(v[0]), nullptr);

    // An edge naming a vertex outside the graph is not added.
    g.addEdge(v[0], v[3], 1.0f, 1.0f, true, 0);
    EXPECT_EQ(g.edgeCount(), 2);
    EXPECT_EQ(g.findNode(v[3]), nullptr);
}

TEST(RouteGraph, EdgeCostUsesAbsoluteLengthTimesWeightPlusVertexWeight) {
    Vertices v;
    Graph g;
    g.addNode(v[0], 1.0f);
    g.addNode(v[1], 0.0f);
    g.addEdge(v[0], v[1], -5.0f, 2.0f, false, 0);
    Dijkstra<Key> d(&g);
    // |-5 × 2| + 1 = 11: the absolute value keeps a negative length from lowering the cost, and
    // the vertex weight added is that of the vertex being left, v[0].
    EXPECT_EQ(d.edgeCost(v[0], v[1]), 11.0f);
    EXPECT_EQ(d.search(v[0]).find(v[1])->distance, 11.0f);
}

TEST(RouteGraph, FilterLeavesVerticesBehindRefusedEdgesUnreached) {
    Vertices v;
    Graph g;
    for (int i = 0; i < 4; ++i) g.addNode(v[i], 0.0f);
    g.addEdge(v[0], v[1], 1.0f, 1.0f, false, 0);
    g.addEdge(v[1], v[2], 1.0f, 1.0f, false, 6);
    g.addEdge(v[0], v[3], 1.0f, 1.0f, false, 7);
    // A filter returns true for edges that may be used; type 6 is refused here and type 7 passes.
    auto noElevators = [](const RouteEdge<Key>& e) { return e.linkType != 6; };
    auto r = Dijkstra<Key>(&g).search(v[0], noElevators);
    EXPECT_TRUE(r.contains(v[1]));
    EXPECT_FALSE(r.contains(v[2]));
    EXPECT_TRUE(r.contains(v[3]));
    EXPECT_EQ(r.size(), 3u);
}

TEST(RouteGraph, EqualCostRoutesKeepTheFirstPredecessor) {
    // s→a costs 1 and s→b 2; a→t 3 and b→t 2: both reach t at 4, a first.
    Vertices v;
    Key s = v[0], a = v[1], b = v[2], t = v[3];
    Graph g;
    for (Key k : {s, a, b, t}) g.addNode(k, 0.0f);
    g.addEdge(s, a, 1.0f, 1.0f, false, 0);
    g.addEdge(s, b, 2.0f, 1.0f, false, 0);
    g.addEdge(a, t, 3.0f, 1.0f, false, 0);
    g.addEdge(b, t, 2.0f, 1.0f, false, 0);
    auto r = Dijkstra<Key>(&g).search(s);
    EXPECT_EQ(r.find(t)->distance, 4.0f);
    // The route over b offers 2 + 2 = 4, which is not less than the 4 already stored, so a stays.
    // Replacing on equal cost would change which of two equal routes is returned.
    EXPECT_EQ(r.find(t)->previous, a);
    // The source is its own predecessor, which marks where a chain of predecessors ends.
    EXPECT_EQ(r.find(s)->previous, s);
}

TEST(RouteGraph, SearchFromForeignVertexAnswersOnlyItself) {
    Vertices v;
    Graph g;
    g.addNode(v[0], 0.0f);
    auto r = Dijkstra<Key>(&g).search(v[5]);
    EXPECT_EQ(r.size(), 1u);
    EXPECT_EQ(r.find(v[5])->distance, 0.0f);
    EXPECT_EQ(r.find(v[5])->previous, v[5]);
    EXPECT_FALSE(r.contains(v[0]));
}

TEST(RouteGraph, BuildPathForwardAndReversed) {
    Vertices v;
    Graph g;
    for (int i = 0; i < 4; ++i) g.addNode(v[i], 0.0f);
    g.addEdge(v[0], v[1], 2.0f, 1.0f, true, 0);
    g.addEdge(v[1], v[2], 3.0f, 1.0f, true, 0);
    Dijkstra<Key> d(&g);

    using Steps = std::vector<std::pair<Key, float>>;
    struct Case {
        const char* name;
        Key start, end, source;
        bool reversed;
        Steps steps;
    };
    // A step holds the length of one edge, not the distance so far: the last forward step says 3,
    // not 5. An unreached end still yields two steps of length 0, just as a start that is the end
    // does, so the path alone does not tell whether a route exists; ask the search result.
    const Case cases[] = {
            {"start is end", v[1], v[1], v[1], false, {{v[1], 0.0f}, {v[1], 0.0f}}},
            // Each step after the first carries the edge back to the step before.
            {"forward", v[0], v[2], v[0], false, {{v[0], 0.0f}, {v[1], 2.0f}, {v[2], 3.0f}}},
            // From a search from the end: each step carries the edge toward the end.
            {"reversed", v[0], v[2], v[2], true, {{v[0], 2.0f}, {v[1], 3.0f}, {v[2], 0.0f}}},
            {"unreached end", v[0], v[3], v[0], false, {{v[0], 0.0f}, {v[3], 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps got;
        for (const auto& step : g.buildPath(c.start, c.end, d.search(c.source), c.reversed)) {
            got.emplace_back(step.node, step.length);
        }
        EXPECT_EQ(got, c.steps);
    }
}

TEST(RouteGraph, CachedSearchReturnsTheStoredResultWhateverTheFilter) {
    Vertices v;
    Graph g;
    g.addNode(v[0], 0.0f);
    g.addNode(v[1], 0.0f);
    g.addEdge(v[0], v[1], 1.0f, 1.0f, false, 6);
    Dijkstra<Key> d(&g);
    std::map<Key, SearchResult<Key>> cache;
    auto refuseAll = [](const RouteEdge<Key>&) { return false; };
    // This unfiltered search is stored under its source alone. The next call finds it there and
    // does not consult its own filter, so a cache may be shared only among searches with the same
    // filter.
    EXPECT_TRUE(CachedSearch<Key>(d, true, cache, v[0], {}).contains(v[1]));
    EXPECT_TRUE(CachedSearch<Key>(d, true, cache, v[0], refuseAll).contains(v[1]));
    EXPECT_FALSE(CachedSearch<Key>(d, false, cache, v[0], refuseAll).contains(v[1]));

    // The search object's own cache follows the same rule: the stored unfiltered result answers
    // the filtered search.
    d.cacheResults = true;
    d.search(v[0]);
    EXPECT_TRUE(d.search(v[0], refuseAll).contains(v[1]));
}

TEST(RouteGraph, RemovedVertexTakesItsEdgesAlong) {
    Vertices v;
    Graph g;
    for (int i = 0; i < 3; ++i) g.addNode(v[i], 0.0f);
    g.addEdge(v[0], v[1], 1.0f, 1.0f, true, 0);
    g.addEdge(v[1], v[2], 1.0f, 1.0f, true, 0);
    auto before = Dijkstra<Key>(&g).search(v[0]);
    EXPECT_TRUE(g.removeNode(v[1]));
    EXPECT_FALSE(g.removeNode(v[1]));
    EXPECT_EQ(g.nodeCount(), 2);
    // Both two-way edges touch v[1], so all four directed edges go with it.
    EXPECT_EQ(g.edgeCount(), 0);
    auto after = Dijkstra<Key>(&g).search(v[0]);
    EXPECT_FALSE(after.contains(v[2]));
    // A result made before the removal no longer answers for the removed vertex.
    EXPECT_FALSE(before.contains(v[1]));
    EXPECT_TRUE(before.contains(v[2]));
    // A vertex added later never takes an earlier vertex's entries.
    g.addNode(v[1], 0.0f);
    // The same key is back, yet the old result does not answer for it: entries belong to the
    // vertex as it was added, not to its address.
    EXPECT_FALSE(before.contains(v[1]));
}

// Every distance of the search against a plain relaxation to a fixed point (Bellman-Ford) on
// random grid graphs with holes, one-way edges, vertex weights, negative lengths and a filter.
TEST(RouteGraph, DistancesMatchAPlainReferenceOnRandomGrids) {
    // The fixed seed produces the same graphs in every run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        const int w = 3 + int(random() % 9), h = 3 + int(random() % 9);
        const int n = w * h;
        Vertices v;
        Graph g;
        std::vector<float> nodeWeight(n);
        for (int i = 0; i < n; ++i) {
            nodeWeight[i] = float(random() % 3);
            g.addNode(v[i], nodeWeight[i]);
        }
        struct Arc {
            int from, to;
            float length, weight;
            int link;
        };
        std::vector<Arc> arcs;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int i = y * w + x;
                // Looks right and down only, with -1 at the grid's border, so each pair of
                // neighbours is visited once.
                for (int j : {x + 1 < w ? i + 1 : -1, y + 1 < h ? i + w : -1}) {
                    if (j < 0 || random() % 6 == 0) continue; // a hole
                    // Lengths run from -5 to 15 and weights from 0.5 to 2 in steps of 0.5, so all
                    // costs are small multiples of 0.5 that a float holds exactly.
                    const float length = float(int(random() % 21) - 5);
                    const float weight = 0.5f * float(1 + random() % 4);
                    const int link = random() % 5 == 0 ? 6 : 0;
                    const int ways = int(random() % 3); // 0 forward, 1 backward, 2 both
                    if (ways != 1) arcs.push_back({i, j, length, weight, link});
                    if (ways != 0) arcs.push_back({j, i, length, weight, link});
                }
            }
        }
        // No ordered pair occurs twice in arcs, so the graph's rule that the first edge wins drops
        // nothing the reference uses.
        for (const Arc& a : arcs) g.addEdge(v[a.from], v[a.to], a.length, a.weight, false, a.link);
        const bool filtered = round % 2 == 1;
        auto filter = [](const RouteEdge<Key>& e) { return e.linkType != 6; };
        const int source = int(random() % n);

        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> reference(n, inf);
        reference[source] = 0.0f;
        // Repeats until a full pass improves nothing. Costs are never negative, so no cycle can
        // lower a distance forever.
        for (bool changed = true; changed;) {
            changed = false;
            for (const Arc& a : arcs) {
                if ((filtered && a.link == 6) || reference[a.from] == inf) continue;
                const float d =
                        std::fabs(a.length * a.weight) + nodeWeight[a.from] + reference[a.from];
                if (d < reference[a.to]) {
                    reference[a.to] = d;
                    changed = true;
                }
            }
        }

        Dijkstra<Key> d(&g);
        auto result = filtered ? d.search(v[source], filter) : d.search(v[source]);
        std::size_t reached = 0;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " vertex " << i);
            const auto entry = result.find(v[i]);
            ASSERT_EQ(entry.has_value(), reference[i] != inf);
            if (!entry) continue;
            ++reached;
            // Exact comparison works because the sums of multiples of 0.5 carry no rounding error.
            EXPECT_EQ(entry->distance, reference[i]);
            if (i != source) {
                // The predecessor lies on a shortest path.
                const auto p = result.find(entry->previous);
                ASSERT_TRUE(p.has_value());
                // Several predecessors can be equally good, so the sum is checked rather than the
                // identity of the vertex.
                EXPECT_EQ(p->distance + d.edgeCost(entry->previous, v[i]), entry->distance);
            }
        }
        EXPECT_EQ(result.size(), reached);

        // Stopping at a target changes nothing on the way to it, whichever vertex it is: a
        // search that stops takes the target's distance as it is when the target leaves the
        // queue, so a queue that hands out a vertex too early gives a longer route.
        for (int target = 0; target < n; ++target) {
            SCOPED_TRACE(testing::Message() << "round " << round << " target " << target);
            const auto until = filtered ? d.searchUntil(v[source], v[target], filter)
                                        : d.searchUntil(v[source], v[target]);
            ASSERT_EQ(until.contains(v[target]), result.contains(v[target]));
            if (!result.contains(v[target])) continue;
            ASSERT_EQ(until.find(v[target])->distance, reference[target]);
            const auto full = g.buildPath(v[source], v[target], result, false);
            const auto part = g.buildPath(v[source], v[target], until, false);
            ASSERT_EQ(full.size(), part.size());
            // Even among equally long routes the stopped search has to pick the same vertices as
            // the full one.
            for (std::size_t k = 0; k < full.size(); ++k) ASSERT_EQ(full[k].node, part[k].node);
        }
    }
}

} // namespace
