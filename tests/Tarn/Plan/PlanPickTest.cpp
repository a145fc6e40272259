#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PlanTestView.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/ObjectGrid.h"
#include "Tarn/Plan/PlanGeometry.h"
#include "Tarn/Plan/Shape.h"

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using PlanTest::TopView;

namespace {

// A shape in the ground plane from (x, z) pairs; the pixel of (x, z) is (100 + 10 x, 50 - 10 z).
std::unique_ptr<Shape> MakeShape(std::vector<double3> vertices, uint32_t kind) {
    auto shape = std::make_unique<Shape>();
    shape->data.vertices = std::move(vertices);
    shape->data.flags = kind;
    shape->flags |= Object::Changed;
    return shape;
}

std::unique_ptr<Shape> Square() {
    // Counter-clockwise in (x, -z): (0,0) (2,0) (2,2) (0,2).
    return MakeShape({{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}},
                     Tarn::Impl::FeatureD::KindPolygons);
}

mat4 WorldToScreen() { return TopView(0, 0).doubleRay.viewState.worldToScreen; }

} // namespace

TEST(PlanPick, ShapeVertexTakesNearerOnScreenOnlyWhenAlsoNearerInDepth) {
    auto square = Square();
    struct Case {
        double x, y;
        int first, end;
        int expected;
    } cases[] = {
            {100, 50, 0, 4, 0},  // over vertex 0
            {120, 70, 0, 4, 2},  // over vertex 2 (2, 0, -2)
            {107, 50, 0, 4, 0},  // 7 px away, tolerance 8
            {109, 50, 0, 4, -1}, // 9 px away
            {100, 50, 1, 4, -1}, // range skips vertex 0
            {100, 50, -5, 1, 0}, // first below 0 counts as 0
            {100, 50, 2, 2, -1}, // empty range
    };
    for (const Case& c : cases) {
        const auto pointer = TopView(c.x, c.y);
        double3 hit(-1.0);
        EXPECT_EQ(square->pickVertex(&pointer, 8.0f, &hit, c.first, c.end), c.expected)
                << c.x << "," << c.y;
        if (c.expected >= 0) {
            EXPECT_EQ(hit, square->data.vertices[size_t(c.expected)]);
        }
    }
    EXPECT_EQ(square->pickVertex(nullptr, 8.0f, nullptr, 0, 4), -1);
    const auto doubled = TopView(111, 50, 2.0f); // the tolerance grows with the screen scale
    EXPECT_EQ(square->pickVertex(&doubled, 8.0f, nullptr, 0, 4), 0);

    // Vertex 1 is nearer on the screen but lower (deeper): it does not replace vertex 0; in the
    // other order the shallower vertex is farther on screen and does not replace the deeper one.
    const auto pointer = TopView(103, 50);
    auto pair = MakeShape({{0, 0, 0}, {0.3, -1, 0}}, Tarn::Impl::FeatureD::KindPoints);
    EXPECT_EQ(pair->pickVertex(&pointer, 8.0f, nullptr, 0, 2), 0);
    std::swap(pair->data.vertices[0], pair->data.vertices[1]);
    EXPECT_EQ(pair->pickVertex(&pointer, 8.0f, nullptr, 0, 2), 0);
}

TEST(PlanPick, ShapeEdgeNeedsTheParameterStrictlyInside) {
    auto square = Square();
    const auto mid = TopView(110, 52); // 2 px above the middle of edge 0
    double3 hit(0.0);
    EXPECT_EQ(square->pickEdge(&mid, 8.0f, &hit, 0, 100), 0);
    EXPECT_NEAR(hit.x, 1.0, 1e-2); // on the edge, nearest to the slanted pick ray
    EXPECT_EQ(hit.z, 0.0);
    const auto closing = TopView(101, 60); // beside the closing edge 3 from (0,-2) to (0,0)
    EXPECT_EQ(square->pickEdge(&closing, 8.0f, nullptr, 0, 100), 3);
    EXPECT_EQ(square->pickEdge(&closing, 8.0f, nullptr, 0, 3), -1);
    EXPECT_EQ(square->pickEdge(&closing, 8.0f, nullptr, 4, 100), -1);
    const auto corner = TopView(100, 50); // exactly over vertex 0: no edge
    EXPECT_EQ(square->pickEdge(&corner, 8.0f, nullptr, 0, 100), -1);
    EXPECT_EQ(square->pickVertex(&corner, 8.0f, nullptr, 0, 100), 0);

    // A degenerate edge (both ends at one pixel) is never picked.
    auto dot = MakeShape({{0, 0, 0}, {0, 0, 0}}, Tarn::Impl::FeatureD::KindLines);
    EXPECT_EQ(dot->pickEdge(&corner, 8.0f, nullptr, 0, 100), -1);
}

TEST(PlanPick, ShapeBodyByKind) {
    auto square = Square();
    const auto inside = TopView(110, 60);
    const auto outside = TopView(150, 60);
    double3 hit(0.0);
    EXPECT_GE(square->pickBody(&inside, 8.0f, &hit, 0, 100), 0);
    EXPECT_NEAR(hit.x, 1.0, 1e-6);
    EXPECT_NEAR(hit.z, -1.0, 1e-6);
    EXPECT_EQ(square->pickBody(&outside, 8.0f, nullptr, 0, 100), -1);

    auto line = MakeShape({{0, 0, 0}, {2, 0, 0}, {2, 0, -2}}, Tarn::Impl::FeatureD::KindLines);
    EXPECT_EQ(line->pickBody(&inside, 8.0f, nullptr, 0, 100), -1); // no area
    const auto onSecond = TopView(121, 60);
    EXPECT_EQ(line->pickBody(&onSecond, 8.0f, nullptr, 0, 100), 1);

    auto points = MakeShape({{0, 0, 0}, {2, 0, 0}}, Tarn::Impl::FeatureD::KindPoints);
    const auto atSecond = TopView(121, 50);
    EXPECT_EQ(points->pickBody(&atSecond, 8.0f, nullptr, 0, 100), 1);
    points->data.flags = 0;
    EXPECT_EQ(points->pickBody(&atSecond, 8.0f, nullptr, 0, 100), -1);
}

TEST(PlanPick, LabelUsesItsLastDrawnBox) {
    Label label;
    label.point = double3(1, 0, 0); // pixel (110, 50)
    const auto over = TopView(112, 51);
    EXPECT_EQ(label.pickBody(&over, 8.0f, nullptr, 0, 1), -1); // never drawn: empty box
    label.box.center = double3(5, 0, 0);
    label.box.halfExtent = double3(10, 4, 0);
    double3 hit(0.0);
    EXPECT_EQ(label.pickBody(&over, 8.0f, &hit, 0, 1), 0);
    EXPECT_EQ(hit, label.point);
    const auto edge = TopView(125, 50); // on the right side: strictly inside only
    EXPECT_EQ(label.pickBody(&edge, 8.0f, nullptr, 0, 1), -1);
    label.box.halfExtent.x = 20; // a longer text
    EXPECT_EQ(label.pickBody(&edge, 8.0f, nullptr, 0, 1), 0);

    EXPECT_TRUE(label.intersectsRect(double3(130, 40, 0), double3(140, 60, 0), WorldToScreen()));
    EXPECT_TRUE(label.intersectsRect(double3(140, 60, 0), double3(130, 40, 0), WorldToScreen()));
    EXPECT_FALSE(label.intersectsRect(double3(136, 40, 0), double3(140, 60, 0), WorldToScreen()));
}

TEST(PlanPick, GraphNodesAndEdges) {
    GraphNode a, b;
    a.point = double3(0, 0, 0);
    b.point = double3(2, 0, 0);
    GraphEdge edge;
    edge.from = &a;
    edge.to = &b;
    const auto nearB = TopView(118, 51);
    double3 hit(0.0);
    EXPECT_EQ(b.pickVertex(&nearB, 8.0f, &hit, 0, 0), 0);
    EXPECT_EQ(b.pickBody(&nearB, 8.0f, nullptr, 0, 0), 0);
    EXPECT_EQ(a.pickBody(&nearB, 8.0f, nullptr, 0, 0), -1);
    EXPECT_EQ(edge.pickVertex(&nearB, 8.0f, &hit, 0, 1), 1);
    EXPECT_EQ(hit, b.point);
    const auto mid = TopView(110, 53);
    EXPECT_EQ(edge.pickVertex(&mid, 8.0f, nullptr, 0, 1), -1);
    EXPECT_EQ(edge.pickEdge(&mid, 8.0f, &hit, 0, 1), 0);
    EXPECT_NEAR(hit.x, 1.0, 1e-2);
    EXPECT_EQ(edge.pickBody(&mid, 8.0f, nullptr, 0, 1), 0);
    const auto away = TopView(110, 70);
    EXPECT_EQ(edge.pickEdge(&away, 8.0f, nullptr, 0, 1), -1);

    // A node meets a rectangle it lies up to 7 pixels outside of; 8 pixels is too far. Node a
    // lies at pixel (100, 50).
    const mat4 m = WorldToScreen();
    EXPECT_TRUE(a.intersectsRect(double3(107, 0, 0), double3(150, 100, 0), m));
    EXPECT_FALSE(a.intersectsRect(double3(108, 0, 0), double3(150, 100, 0), m));
    EXPECT_FALSE(a.intersectsRect(double3(150, 100, 0), double3(90, 0, 0), m)); // not reordered
    // The edge crosses a rectangle with both ends outside it.
    EXPECT_TRUE(edge.intersectsRect(double3(105, 40, 0), double3(115, 60, 0), m));
    EXPECT_FALSE(edge.intersectsRect(double3(105, 55, 0), double3(115, 60, 0), m));
}

TEST(PlanPick, ShapeMeetsRectangle) {
    const mat4 m = WorldToScreen();
    auto single = MakeShape({{1, 0, -1}}, Tarn::Impl::FeatureD::KindPoints); // pixel (110, 60)
    EXPECT_TRUE(single->intersectsRect(double3(105, 55, 0), double3(115, 65, 0), m));
    EXPECT_FALSE(single->intersectsRect(double3(111, 55, 0), double3(115, 65, 0), m));
    auto crossing = MakeShape({{-1, 0, -1}, {3, 0, -1}}, Tarn::Impl::FeatureD::KindLines);
    EXPECT_TRUE(crossing->intersectsRect(double3(105, 55, 0), double3(115, 65, 0), m));
    // A square's closing edge alone crosses the rectangle.
    auto square = Square();
    EXPECT_TRUE(square->intersectsRect(double3(95, 55, 0), double3(105, 65, 0), m));
    EXPECT_FALSE(square->intersectsRect(double3(105, 55, 0), double3(115, 65, 0), m));
}

TEST(PlanPick, FrustumTests) {
    Tarn::Frustum frustum;
    frustum.setFromMatrix(TopView(0, 0).doubleRay.viewState.viewProjection);
    auto square = Square();
    EXPECT_TRUE(square->intersectsFrustum(frustum.planes));
    auto far = MakeShape({{50, 0, 0}, {52, 0, 0}, {52, 0, -2}}, Tarn::Impl::FeatureD::KindPolygons);
    EXPECT_FALSE(far->intersectsFrustum(frustum.planes));
    GraphNode inside, outside;
    inside.point = double3(1, 0, 0);
    outside.point = double3(50, 0, 0);
    EXPECT_TRUE(inside.intersectsFrustum(frustum.planes));
    EXPECT_FALSE(outside.intersectsFrustum(frustum.planes));
    GraphEdge across;
    across.from = &outside;
    GraphNode west;
    west.point = double3(-50, 0, 0);
    across.to = &west;
    EXPECT_TRUE(across.intersectsFrustum(frustum.planes)); // both ends outside, passes through

    // A value of negative zero counts as inside, positive zero does not.
    double4 planes[6] = {{1, 0, 0, -0.0}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                         {0, -1, 0, -1},  {0, 0, 1, -1},  {0, 0, -1, -1}};
    const double3 negativeZero(-0.0, -0.0, -0.0);
    EXPECT_TRUE(insidePlanes(planes, negativeZero));
    planes[0].w = 0.0;
    EXPECT_FALSE(insidePlanes(planes, negativeZero));
}

TEST(PlanGeometry, ClipSegmentToUnitBox) {
    // The box -1..1 in every axis.
    const double4 planes[6] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, -1, 0, -1},
                               {0, 1, 0, -1},  {0, 0, 1, -1}, {0, 0, -1, -1}};
    struct Case {
        double3 a, b;
        bool kept;
        double t0, t1;
    } cases[] = {
            {{-0.5, 0, 0}, {0.5, 0, 0}, true, 0.0, 1.0},     // inside
            {{-3, 0, 0}, {3, 0, 0}, true, 1.0 / 3, 2.0 / 3}, // through
            {{0, 0, 0}, {3, 0, 0}, true, 0.0, 1.0 / 3},      // leaves
            {{3, 0, 0}, {0, 0, 0}, true, 2.0 / 3, 1.0},      // enters
            {{2, -5, 0}, {2, 5, 0}, false, 0, 0},            // beside: shares an outside bit
            {{-0.5, 3, 0}, {3, -0.5, 0}, false, 0, 0},       // passes the corner outside
            {{-0.5, 2, 0}, {2, -0.5, 0}, true, 0.4, 0.6},    // cuts the corner
    };
    for (const Case& c : cases) {
        double3 outA(9), outB(9);
        const Tarn::ClipResult r = clipSegmentToPlanes(planes, c.a, c.b, &outA, &outB);
        EXPECT_EQ(r.valid != 0, c.kept) << c.a.x << "," << c.a.y;
        if (c.kept && c.t1 > 0) {
            EXPECT_NEAR(r.t0, c.t0, 1e-12);
            EXPECT_NEAR(r.t1, c.t1, 1e-12);
            EXPECT_NEAR(outA.x, c.a.x + c.t0 * (c.b.x - c.a.x), 1e-12);
        }
        if (c.kept) {
            const double3 middle = (outA + outB) * 0.5;
            EXPECT_LE(std::abs(middle.x), 1.0 + 1e-9);
            EXPECT_LE(std::abs(middle.y), 1.0 + 1e-9);
        }
    }
}

TEST(PlanGeometry, ClosestPointsOfLines) {
    double3 p, q;
    double s = 0, r = 0;
    int code = 0;
    // Skew lines: x axis and a line along z at y = 1, x = 2.
    double d =
            closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 1}, &p, &s, &q, &r, &code);
    EXPECT_EQ(code, LineCaseGeneral);
    EXPECT_NEAR(d, 1.0, 1e-12);
    EXPECT_NEAR(p.x, 2.0, 1e-12);
    EXPECT_NEAR(s, 2.0, 1e-12);
    EXPECT_NEAR(q.y, 1.0, 1e-12);
    EXPECT_NEAR(r, 0.0, 1e-12);
    // Parallel: the point on line one is the foot of the second line's origin.
    d = closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {4, 2, 0}, &p, &s, &q, &r, &code);
    EXPECT_EQ(code, LineCaseParallel);
    EXPECT_EQ(p, double3(3, 0, 0));
    EXPECT_EQ(q, double3(4, 0, 0));
    EXPECT_NEAR(d, 4.0, 1e-12);
    // Degenerate second line: its point is C, line one answers with the foot of C.
    d = closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {5, 1, 0}, &p, &s, &q, &r, &code);
    EXPECT_EQ(code, LineCaseDegenerate);
    EXPECT_EQ(p, double3(5, 0, 0));
    EXPECT_EQ(q, double3(5, 1, 0));
    EXPECT_NEAR(d, 1.0, 1e-12);
    EXPECT_NEAR(closestPointOnLine({0, 0, 0}, {0, 0, 0}, {0, 3, 0}, &p, &s, &code), 9.0, 1e-12);
    EXPECT_EQ(code, LineCaseDegenerate);
}

TEST(PlanGuides, VertexGuidesWrapAroundTheShape) {
    auto square = Square();
    GuideSet guides;
    guides.lines.resize(9);
    square->buildVertexGuides(guides, 0);
    ASSERT_EQ(guides.lines.size(), 4u);
    ASSERT_EQ(guides.crossings.size(), 6u);
    // Edges -2 -> 2 and -1 -> 3 wrap: edge 2 runs (2,0,-2) -> (0,0,-2).
    EXPECT_EQ(guides.lines[0].origin, double3(2, 0, -2));
    EXPECT_EQ(guides.lines[0].second, double3(1, 0, -2));
    EXPECT_EQ(guides.lines[1].origin, double3(0, 0, -2));
    EXPECT_EQ(guides.lines[2].origin, double3(0, 0, 0));
    // Lines 1 (x = 0) and 2 (z = 0) cross at the dragged vertex.
    EXPECT_EQ(guides.crossings[3].first, 1);
    EXPECT_EQ(guides.crossings[3].second, 2);
    EXPECT_NEAR(length(guides.crossings[3].point - double3(0, 0, 0)), 0.0, 1e-12);

    // A two-vertex shape has edges without length or existence; nothing becomes NaN.
    auto pair = MakeShape({{0, 0, 0}, {1, 0, 0}}, Tarn::Impl::FeatureD::KindLines);
    pair->buildVertexGuides(guides, 1);
    ASSERT_EQ(guides.crossings.size(), 6u);
    for (const GuideCrossing& c : guides.crossings) {
        EXPECT_TRUE(std::isfinite(c.point.x) && std::isfinite(c.point.z));
    }
}

TEST(PlanObjectGrid, FindsTheObjectsNearAPointOnce) {
    auto big = MakeShape({{0, 0, 0}, {30, 0, 0}, {30, 0, -30}}, Tarn::Impl::FeatureD::KindPolygons);
    auto empty = std::make_unique<Shape>();
    GraphNode near, far;
    near.point = double3(5, 0, -5);
    far.point = double3(90, 0, -90);
    GraphEdge edge;
    edge.from = &near;
    edge.to = &far;
    ObjectGrid grid;
    grid.build({big.get(), empty.get(), &near, &far, &edge, nullptr}, 1.0);
    EXPECT_EQ(grid.objectCount(), 4u); // the empty shape has no place
    std::vector<Object*> found;
    grid.query(5.5, -5.5, 1.0, found);
    std::sort(found.begin(), found.end());
    std::vector<Object*> expected = {big.get(), &near, &edge};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected); // the big shape covers many cells but comes once
    found.clear();
    EXPECT_EQ(grid.query(89.5, -89.5, 1.0, found), 2u); // the far node and the edge's box
    found.clear();
    EXPECT_EQ(grid.query(60, 5, 1.0, found), 0u);
    EXPECT_EQ(grid.query(std::nan(""), 0, 1.0, found), 0u);
    grid.build({}, 1.0);
    EXPECT_EQ(grid.query(0, 0, 5.0, found), 0u);
}
