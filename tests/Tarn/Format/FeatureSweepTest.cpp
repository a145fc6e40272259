/*
 * Tests which drawn shapes count as valid, how contours get their parents, and when two edges
 * count as crossing. Shapes are written as rings of plan coordinates, which a helper turns into
 * features with y = 0 and z = -y, leaving every parent at -1. Each test walks a table of named
 * cases, and the validity and parent tests then add features that the table form cannot express.
 * The edge rules tested last explain many of the validity results: touching is allowed, while
 * crossing or running along each other is not.
 */
#include "Tarn/Format/FeatureSweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarn/Core/Feature.h"

namespace {

using Tarn::Impl::FeatureD;
using Tarn::Impl::FeatureF;
using Tarn::Impl::FeatureSegment;
using Ring = std::vector<std::pair<double, double>>; // plan (x, y) = vertex (x, 0, -y)

// One segment per ring, of the given kind, all parents -1.
template <typename F = FeatureD>
F shape(uint32_t flags, int32_t kind, const std::vector<Ring>& rings) {
    // All rings share one vertex array, and each segment records where its ring starts and how
    // many vertices it has. The offset is therefore read before the ring is appended: two squares
    // give the segments {0, 4} and {4, 4}.
    F f;
    f.flags = flags;
    for (const Ring& ring : rings) {
        const auto offset = static_cast<int32_t>(f.vertices.size());
        for (const auto& [x, y] : ring) f.vertices.push_back({x, 0.0, -y});
        f.segments.push_back({offset, static_cast<int32_t>(ring.size()), kind, -1});
    }
    return f;
}

// The corners run counter-clockwise in plan, and the first is not repeated at the end, because a
// contour closes itself.
Ring square(double x, double y, double size) {
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

// Keeps the corners but turns the winding round, so a counter-clockwise square becomes clockwise.
Ring reversed(Ring r) { return Ring(r.rbegin(), r.rend()); }

TEST(FeatureSweep, ValidityOfDrawnShapes) {
    constexpr uint32_t kPolygons = FeatureD::KindPolygons;
    constexpr uint32_t kLines = FeatureD::KindLines;
    constexpr int32_t kContour = FeatureSegment::Contour;
    constexpr int32_t kStrip = FeatureSegment::LineStrip;
    struct Case {
        const char* name;
        FeatureD feature;
        bool valid;
    };
    // Five vertices with the last on the first. As a contour, whose closing edge is implied, this
    // repeats a vertex and is invalid; as a strip it is simply a closed line.
    Ring repeated = square(0, 0, 10);
    repeated.push_back({0, 0});
    // The bow-tie's diagonals meet at (5, 5), and the crossing squares cut each other at (10, 5)
    // and (5, 10). A spike turns back over its own edge, as from (4, 4) to (2, 2), while a strip
    // that carries on in the same direction is fine. The two collinear lines share the stretch
    // from (5, 5) to (8, 8).
    const Case cases[] = {
            {"square", shape(kPolygons, kContour, {square(0, 0, 10)}), true},
            {"bow-tie", shape(kPolygons, kContour, {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), false},
            {"contour repeating its first vertex", shape(kPolygons, kContour, {repeated}), false},
            {"strip ending at its first vertex", shape(kLines, kStrip, {repeated}), true},
            {"vertices 0.00005 apart", shape(kLines, kStrip, {{{0, 0}, {0.00005, 0}, {5, 5}}}),
             false},
            {"slanted spike", shape(kLines, kStrip, {{{0, 0}, {4, 4}, {2, 2}}}), false},
            {"spike along an axis", shape(kLines, kStrip, {{{0, 0}, {4, 0}, {2, 0}}}), false},
            {"strip along an axis", shape(kLines, kStrip, {{{0, 0}, {4, 0}, {8, 0}}}), true},
            {"two-vertex strip", shape(kLines, kStrip, {{{0, 0}, {3, 0}}}), true},
            {"two-vertex strip on one point", shape(kLines, kStrip, {{{1, 1}, {1, 1}}}), false},
            {"two squares side by side",
             shape(kPolygons, kContour, {square(0, 0, 10), square(11, 0, 10)}), true},
            {"square inside a square",
             shape(kPolygons, kContour, {square(0, 0, 10), square(2, 2, 3)}), true},
            {"crossing squares", shape(kPolygons, kContour, {square(0, 0, 10), square(5, 5, 10)}),
             false},
            {"squares sharing a corner",
             shape(kPolygons, kContour, {square(0, 0, 10), square(10, 10, 10)}), true},
            {"T-junction",
             shape(kLines, kStrip, {{{0, 0}, {10, 0}, {10, 5}}, {{5, 0}, {5, -5}, {7, -9}}}), true},
            {"collinear overlap of two lines",
             shape(kLines, kStrip, {{{0, 0}, {10, 10}, {20, 0}}, {{5, 5}, {8, 8}, {9, 0}}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.feature.isValid(), c.valid);
    }

    // Vertices that differ only in y make an edge the plane sees as one point: no crossing, no
    // crash, no endless sweep.
    FeatureD vertical = shape(kLines, kStrip, {{{0, 0}, {10, 0}, {10, 10}}});
    // The new vertex (10, 5, 0) lies straight above (10, 0, 0), so both fall on the plan point
    // (10, 0) although they differ in space.
    vertical.vertices.insert(vertical.vertices.begin() + 2, {10.0, 5.0, 0.0});
    // The count has to grow with the inserted vertex, or the strip would end before its last one.
    vertical.segments[0].count = 4;
    EXPECT_TRUE(vertical.isValid());

    // The float record answers the same.
    EXPECT_FALSE((shape<FeatureF>(kPolygons, kContour, {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}})
                          .isValid()));
    EXPECT_TRUE((shape<FeatureF>(kPolygons, kContour, {square(0, 0, 10)}).isValid()));
}

TEST(FeatureSweep, ParentsOfContours) {
    constexpr uint32_t kPolygons = FeatureD::KindPolygons;
    constexpr int32_t kContour = FeatureSegment::Contour;
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        std::vector<int32_t> parents;
    };
    // Parents follow nesting depth: a contour at even depth is an outer with -1, and one at odd
    // depth is a hole that names the contour directly around it. Four nested squares have depths 0
    // to 3 and so get -1, 0, -1 and 2. Neither winding nor the order of the list matters.
    const Case cases[] = {
            {"inner square of a counter-clockwise outer",
             {square(0, 0, 10), square(2, 2, 3)},
             {-1, 0}},
            {"hole listed before its outer", {square(2, 2, 3), square(0, 0, 10)}, {1, -1}},
            {"clockwise outer", {reversed(square(0, 0, 10)), square(2, 2, 3)}, {-1, 0}},
            {"disjoint squares", {square(0, 0, 10), square(20, 0, 10)}, {-1, -1}},
            {"two holes", {square(0, 0, 10), square(1, 1, 2), square(5, 5, 2)}, {-1, 0, 0}},
            // An island inside a hole is an outer contour again.
            {"island in a hole",
             {square(0, 0, 20), square(2, 2, 10), square(4, 4, 2)},
             {-1, 0, -1}},
            {"hole in an island in a hole",
             {square(0, 0, 20), square(2, 2, 12), square(4, 4, 6), square(5, 5, 1)},
             {-1, 0, -1, 2}},
            {"holes of two outers",
             {square(0, 0, 10), square(20, 0, 10), square(22, 2, 2), square(2, 2, 2)},
             {-1, -1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureD f = shape(kPolygons, kContour, c.rings);
        f.computeParents();
        std::vector<int32_t> parents;
        for (const FeatureSegment& s : f.segments) parents.push_back(s.parent);
        EXPECT_EQ(parents, c.parents);
    }

    // Line strips, and contours of fewer than three edges, keep the parent they had.
    FeatureD mixed =
            shape(kPolygons, kContour, {square(0, 0, 10), square(2, 2, 3), {{3, 3}, {4, 3}}});
    mixed.segments[1].kind = FeatureSegment::LineStrip;
    // With three segments no computed parent could be 7, so finding it afterwards shows that the
    // strip was left alone.
    mixed.segments[1].parent = 7;
    mixed.computeParents();
    EXPECT_EQ(mixed.segments[1].parent, 7);
    // The two-vertex ring lies inside the first square, so if it were treated as a contour its
    // parent would be 0.
    EXPECT_EQ(mixed.segments[2].parent, -1);
}

TEST(FeatureSweep, SegmentCrossingRules) {
    using Sweep = Tarn::Impl::FeatureSweep<double>;
    using P = Sweep::Point;
    struct Case {
        const char* name;
        P p1, p2, q1, q2;
        bool crosses;
    };
    // Meeting at an end point is no crossing, even where that point lies in the middle of the
    // other edge. Collinear edges cross only if they share a stretch of some length. The short
    // edges are the diagonals of a square of side 0.005 and do meet in its middle, yet at about
    // 0.007 long they are below the limit and are not reported.
    const Case cases[] = {
            {"proper crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
            {"shared end point", {0, 0}, {10, 0}, {10, 0}, {10, 10}, false},
            {"T-junction", {0, 0}, {10, 0}, {5, 0}, {5, 5}, false},
            {"collinear overlap", {0, 0}, {10, 10}, {5, 5}, {20, 20}, true},
            {"collinear, boxes only touch", {0, 0}, {10, 10}, {10, 10}, {20, 20}, false},
            {"collinear apart", {0, 0}, {1, 0}, {5, 0}, {6, 0}, false},
            {"overlap along an axis", {0, 0}, {4, 0}, {2, 0}, {8, 0}, true},
            {"axis-parallel crossing", {5, 5}, {5, 15}, {0, 10}, {10, 10}, true},
            {"edge shorter than 0.01", {0, 0}, {0.005, 0.005}, {0, 0.005}, {0.005, 0}, false},
            {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sweep::segmentsIntersect(c.p1, c.p2, c.q1, c.q2), c.crosses);
        // Swapping the two edges must not change the answer.
        EXPECT_EQ(Sweep::segmentsIntersect(c.q1, c.q2, c.p1, c.p2), c.crosses);
    }
}

} // namespace
