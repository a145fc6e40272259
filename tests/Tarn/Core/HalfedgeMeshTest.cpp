// Half-edge connectivity and the greedy triangle vertex colouring built on it.

#include <gtest/gtest.h>

#include "Tarn/Core/HalfedgeMesh.h"
#include "Tarn/Core/TriangleVertexColors.h"

#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

using Mesh32 = Tarn::HalfedgeMesh<std::uint32_t>;

// Half-edges lie in one array, so a pointer's offset is its position in the index list. A missing
// half-edge becomes -1, which no real position can equal.
std::ptrdiff_t positionOf(const Mesh32& mesh, const Mesh32::Halfedge* h) {
    return h ? h - mesh.halfedges().data() : -1;
}

} // namespace

TEST(HalfedgeMesh, TwoTrianglesShareOneTwinnedEdge) {
    // Half-edge i starts at indices[i] and runs to the next corner of its face: 0-1, 1-2, 2-0,
    // then 2-1, 1-3, 3-2. Positions 1 and 3 join the same vertices in opposite directions, which
    // makes them twins.
    const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    Mesh32 mesh;
    ASSERT_TRUE(mesh.build(indices, 6, 3, 4));
    ASSERT_EQ(mesh.halfedges().size(), 6u);
    // Edges in order of first appearance, each given by its first half-edge.
    const std::pair<std::uint32_t, std::uint32_t> edges[5] = {
            {0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}};
    ASSERT_EQ(mesh.edges().size(), 5u);
    for (int e = 0; e < 5; ++e) {
        const auto* h = mesh.edges()[e];
        // An edge's first half-edge may run either way: edge 2 is given by 2-0 and edge 4 by 3-2.
        // Ordering the ends makes them comparable with the table.
        EXPECT_EQ(std::min(h->from, h->to), edges[e].first) << e;
        EXPECT_EQ(std::max(h->from, h->to), edges[e].second) << e;
    }
    const auto& he = mesh.halfedges();
    EXPECT_EQ(he[1].twin, &he[3]);
    EXPECT_EQ(he[3].twin, &he[1]);
    for (int p : {0, 2, 4, 5}) EXPECT_EQ(he[p].twin, nullptr) << p;
    // Half-edges 1 and 4 both leave vertex 1; the vertex list keeps the earlier one.
    EXPECT_EQ(positionOf(mesh, mesh.vertices()[1]), 1);
    EXPECT_EQ(positionOf(mesh, mesh.faces()[1]), 3);
    // Links: next cycles within the face; the back pointers name the list entries.
    EXPECT_EQ(he[2].next, &he[0]);
    EXPECT_EQ(he[4].vertex, &mesh.vertices()[1]);
    // The edge field points at an entry of the edge list, and that entry points at a half-edge.
    // Half-edge 3 therefore leads to half-edge 1, the first of their shared edge.
    EXPECT_EQ(*he[3].edge, mesh.edges()[1]);
    EXPECT_EQ(*he[5].face, mesh.faces()[1]);
    // Walking twin then next from a half-edge leaving 1 gives the next one leaving 1.
    EXPECT_EQ(he[1].twin->next->from, 1u);
}

TEST(HalfedgeMesh, RejectsBadFacesAndKeepsTheErrorText) {
    Mesh32 mesh;
    const std::uint32_t seven[7] = {0, 1, 2, 0, 2, 3, 1};
    // Seven indices don't divide into faces of 3, and a face of 2 corners is too small. Both calls
    // fail without writing an error text, so an empty text does not mean success.
    EXPECT_FALSE(mesh.build(seven, 7, 3, 0));
    EXPECT_FALSE(mesh.build(seven, 6, 2, 0));
    EXPECT_TRUE(mesh.error().empty());

    const std::uint32_t loop[3] = {5, 5, 7};
    EXPECT_FALSE(mesh.build(loop, 3, 3, 0));
    // The 0 in the text is not the repeated vertex, which is 5.
    EXPECT_EQ(mesh.error(), "twin halfedges indicate the same index (0)");
    EXPECT_FALSE(mesh.build(loop, 3, 3, 0)); // appended, never cleared
    EXPECT_EQ(
            mesh.error(),
            "twin halfedges indicate the same index (0)twin halfedges indicate the same index (0)");

    // An index past a vertex count the caller gave is refused rather than written past the list.
    Mesh32 outside;
    const std::uint32_t far[3] = {0, 1, 9};
    // A vertex count of 4 admits indices 0 to 3. The fresh mesh keeps the earlier error text out
    // of the search below.
    EXPECT_FALSE(outside.build(far, 3, 3, 4));
    EXPECT_NE(outside.error().find("9"), std::string::npos);
}

TEST(HalfedgeMesh, VertexCountsAndEmptyLists) {
    Mesh32 mesh;
    // With no indices the null pointer is accepted, and the vertex list still gets the requested 4
    // entries, all null.
    EXPECT_TRUE(mesh.build(nullptr, 0, 3, 4));
    EXPECT_TRUE(mesh.halfedges().empty());
    EXPECT_TRUE(mesh.edges().empty());
    EXPECT_TRUE(mesh.faces().empty());
    ASSERT_EQ(mesh.vertices().size(), 4u);
    for (auto* v : mesh.vertices()) EXPECT_EQ(v, nullptr);

    const std::uint32_t indices[6] = {0, 9, 4, 4, 9, 2};
    // A vertex count of 0 has build work it out as the largest index plus one, 9 + 1 = 10.
    // Vertices that no face uses, such as 3, keep a null entry.
    EXPECT_TRUE(mesh.build(indices, 6, 3, 0));
    EXPECT_EQ(mesh.vertices().size(), 10u);
    EXPECT_EQ(mesh.vertices()[3], nullptr);
}

TEST(HalfedgeMesh, LongSixteenBitListsMatchThirtyTwoBitOnes) {
    // A strip of 30,000 triangles: more than 65,536 positions.
    std::vector<std::uint16_t> small;
    for (std::uint16_t v = 0; v < 30000; ++v) {
        // Odd triangles swap their first two corners so that neighbours run along a shared edge in
        // opposite directions: (0, 1, 2) has 1-2 and (2, 1, 3) has 2-1. Without the swap those
        // half-edges would not pair as twins.
        if (v % 2 == 0) small.insert(small.end(), {v, std::uint16_t(v + 1), std::uint16_t(v + 2)});
        else small.insert(small.end(), {std::uint16_t(v + 1), v, std::uint16_t(v + 2)});
    }
    // The vertex numbers end at 30001 and fit in 16 bits, but the 90,000 positions do not. A mesh
    // that kept positions in its index type would wrap and link the wrong half-edges.
    ASSERT_GT(small.size(), 65536u);
    const std::vector<std::uint32_t> wide(small.begin(), small.end());
    Tarn::HalfedgeMesh<std::uint16_t> a;
    Mesh32 b;
    ASSERT_TRUE(a.build(small.data(), small.size(), 3, 0));
    ASSERT_TRUE(b.build(wide.data(), wide.size(), 3, 0));
    ASSERT_EQ(a.halfedges().size(), b.halfedges().size());
    ASSERT_EQ(a.edges().size(), b.edges().size());
    std::size_t twins = 0;
    for (std::size_t p = 0; p < a.halfedges().size(); ++p) {
        const auto& x = a.halfedges()[p];
        const auto& y = b.halfedges()[p];
        ASSERT_EQ(x.from, y.from);
        ASSERT_EQ(x.to, y.to);
        // The meshes have separate arrays, so twins are compared by offset, not by address.
        const std::ptrdiff_t tx = x.twin ? x.twin - a.halfedges().data() : -1;
        ASSERT_EQ(tx, positionOf(b, y.twin)) << p;
        twins += x.twin != nullptr;
    }
    // 30,000 triangles in a row share 29,999 edges, and both half-edges of each have a twin.
    EXPECT_EQ(twins, 2u * 29999u); // every inner edge of the strip
}

TEST(TriangleVertexColors, GreedyColoursAndPositionNumbering) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        std::size_t vertexCount;
        std::vector<std::uint32_t> expected;
    };
    std::vector<std::uint32_t> twenty(20);
    std::iota(twenty.begin(), twenty.end(), 0u);
    std::swap(twenty[4], twenty[17]); // vertex 4 sits at position 17 only
    std::vector<std::uint32_t> twentyExpected(20);
    // When the index count equals the vertex count, a vertex takes its position modulo 16 as its
    // colour. Vertex 4 at position 17 gets 1, and vertex 17 at position 4 gets 4.
    for (std::uint32_t i = 0; i < 20; ++i) twentyExpected[twenty[i]] = i % 16;
    // In the two-triangle case vertex 3 touches colours 1 and 2, so it takes the lowest free one,
    // 0. In the self-edge case vertex 5 sits at positions 3 and 4, and the later one decides its
    // colour.
    const Case cases[] = {
            {"index count equals vertex count", {0, 1, 2}, 3, {0, 1, 2}},
            {"twenty over twenty", twenty, 20, twentyExpected},
            {"two triangles", {0, 1, 2, 2, 1, 3}, 4, {0, 1, 2, 0}},
            {"unused vertex stays 0", {0, 1, 2, 2, 1, 3}, 5, {0, 1, 2, 0, 0}},
            {"no indices", {}, 4, {0, 0, 0, 0}},
            // A rejected list is numbered by position as a whole.
            {"self edge", {0, 1, 2, 5, 5, 7}, 8, {0, 1, 2, 0, 0, 4, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> out(c.vertexCount, 0xdeadbeef); // old contents are overwritten
        // A buffer passed in is filled and returned.
        EXPECT_EQ(Tarn::colorTriangleVertices(c.indices.data(), c.indices.size(), c.vertexCount,
                                              out.data()),
                  out.data());
        EXPECT_EQ(out, c.expected);
        // The 16-bit form answers the same into a new array.
        const std::vector<std::uint16_t> narrow(c.indices.begin(), c.indices.end());
        // Without a buffer the function allocates one, which the caller must release with free.
        std::uint32_t* made =
                Tarn::colorTriangleVertices(narrow.data(), narrow.size(), c.vertexCount, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(made, made + c.vertexCount), c.expected);
        std::free(made);
    }
}

TEST(TriangleVertexColors, GridCornersDifferWhereverColoursSuffice) {
    // A 12 x 12 grid of quads, two triangles each: every triangle ends with three distinct colours.
    const std::uint32_t n = 13;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t y = 0; y + 1 < n; ++y) {
        for (std::uint32_t x = 0; x + 1 < n; ++x) {
            // Both triangles of a quad use the diagonal between b and c, in opposite directions,
            // so the half-edge mesh can pair them.
            const std::uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    }
    std::vector<std::uint32_t> colours(n * n);
    Tarn::colorTriangleVertices(indices.data(), indices.size(), n * n, colours.data());
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const std::uint32_t a = colours[indices[t]], b = colours[indices[t + 1]],
                            c = colours[indices[t + 2]];
        // With this diagonal an inner vertex has six neighbours. Taking the lowest free colour can
        // then give at most 6, well inside the bound.
        EXPECT_LT(a, 8u);
        EXPECT_TRUE(a != b && b != c && a != c) << "triangle " << t / 3;
    }
}
