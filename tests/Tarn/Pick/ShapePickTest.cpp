#include <gtest/gtest.h>

#include <algorithm>

#include "Tarn/Gizmo/GizmoHandle.h"
#include "Tarn/Core/PickGeometry.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Core/PolygonTriangulator.h"
#include "Tarn/Pick/ShapePick.h"
#include "Tarn/Scene/ViewState.h"

using namespace filament::math;

namespace {

mat4 GlFrustum(double l, double r, double b, double t, double n, double f) {
    mat4 m(0.0);
    m[0][0] = 2 * n / (r - l);
    m[1][1] = 2 * n / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1;
    m[3][2] = -2 * f * n / (f - n);
    return m;
}

// A camera at `eye` looking down -z over a 200 x 100 viewport, aimed at window point (x, y).
Tarn::PickResult Pick(const double3& eye, double x, double y) {
    Tarn::PickResult result;
    const mat4 model = mat4::translation(eye);
    const mat4 projection = GlFrustum(-0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
    Tarn::updateViewState(result.doubleRay.viewState, mat4::translation(-eye), projection,
                          Tarn::ClipToScreenMatrix(0, 0, 200, 100), model, inverse(projection),
                          Tarn::ScreenToClipMatrix(0, 0, 200, 100));
    result.doubleRay.toFloat(result.floatRay, true);
    result.setPoint(x, y);
    return result;
}

// One triangle around the view axis at depth z below the eye, counter-clockwise seen from +z.
Tarn::Impl::FeatureD Triangle(const double3& eye, bool clockwise) {
    Tarn::Impl::FeatureD shape;
    shape.flags = Tarn::Impl::FeatureD::KindPolygons;
    shape.vertices = {eye + double3(-1, -1, -5), eye + double3(1, -1, -5), eye + double3(0, 1, -5)};
    shape.indices =
            clockwise ? std::vector<std::uint32_t>{0, 2, 1} : std::vector<std::uint32_t>{0, 1, 2};
    return shape;
}

} // namespace

TEST(ShapePick, HitsCounterClockwiseTrianglesFarFromTheOrigin) {
    const double3 eye(1e6, 2e6, 30);
    const Tarn::PickResult pick = Pick(eye, 100, 50);
    const Tarn::Impl::FeatureD ccw = Triangle(eye, false);
    double3 hit(0.0);
    ASSERT_EQ(Tarn::ShapePick::hitTest(ccw, &pick, &hit, 0, 10, nullptr), 0);
    EXPECT_NEAR(hit.x, eye.x, 1e-6);
    EXPECT_NEAR(hit.z, eye.z - 5, 1e-6);
    EXPECT_EQ(Tarn::ShapePick::hitTest(Triangle(eye, true), &pick, nullptr, 0, 10, nullptr), -1);
    EXPECT_EQ(Tarn::ShapePick::hitTest(ccw, &pick, nullptr, 1, 10, nullptr), -1);
    EXPECT_EQ(Tarn::ShapePick::hitTest(ccw, nullptr, nullptr, 0, 10, nullptr), -1);
    const Tarn::PickResult aside = Pick(eye, 5, 5);
    EXPECT_EQ(Tarn::ShapePick::hitTest(ccw, &aside, nullptr, 0, 10, nullptr), -1);

    // The bounded form tests inside the box of the cached bounds.
    Tarn::ShapePick::Bounded bounded{&ccw, eye + double3(0, 0, -5), double3(1, 1, 0), false};
    EXPECT_EQ(Tarn::ShapePick::hitTest(bounded, &pick, nullptr), 0);
    bounded.boundsStale = true;
    EXPECT_EQ(Tarn::ShapePick::hitTest(bounded, &pick, nullptr), -1);
    bounded = {&ccw, eye + double3(50, 0, -5), double3(1, 1, 0), false};
    EXPECT_EQ(Tarn::ShapePick::hitTest(bounded, &pick, nullptr), -1);
}

TEST(ShapePick, TriangulatesOuterRingsWithTheirHoles) {
    Tarn::Impl::FeatureD shape;
    shape.flags = Tarn::Impl::FeatureD::KindPolygons;
    shape.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                      {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
    shape.segments = {{0, 4, 8, 5}, {4, 4, 8, 5}}; // both name a parent that is not an outer ring
    EXPECT_FALSE(Tarn::ShapePick::triangulate(shape, Tarn::PolygonTriangulator::PlaneXY));
    EXPECT_TRUE(shape.indices.empty());
    shape.segments = {{0, 4, 8, -1}, {4, 4, 8, 0}};
    EXPECT_TRUE(Tarn::ShapePick::triangulate(shape, Tarn::PolygonTriangulator::PlaneXY));
    EXPECT_EQ(shape.indices.size(), 8u * 3u); // a square ring: eight triangles
    EXPECT_TRUE(shape.addedVertices.empty());

    // A bow tie crossing itself at (2, 2): a triangle per lobe, both through the crossing,
    // which the shape keeps after its own vertices.
    shape.vertices = {{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}};
    shape.segments = {{0, 4, 8, -1}};
    EXPECT_TRUE(Tarn::ShapePick::triangulate(shape, Tarn::PolygonTriangulator::PlaneXY));
    ASSERT_EQ(shape.addedVertices.size(), 1u);
    EXPECT_EQ(shape.addedVertices[0], double3(2, 2, 0));
    ASSERT_EQ(shape.indices.size(), 6u);
    EXPECT_EQ(std::count(shape.indices.begin(), shape.indices.end(), 4u), 2);
    ASSERT_NE(shape.triangleVertex(4), nullptr);
    EXPECT_EQ(shape.triangleVertex(5), nullptr);
}

TEST(GizmoHandle, ArrowOutlineAndPickRectangle) {
    Tarn::Impl::FeatureD shape;
    Tarn::PickGeometry pick;
    Tarn::GizmoHandle::build(shape, pick, {0, 0, 0}, {1, 0, 0});
    Tarn::GizmoHandle::build(shape, pick, {0, 0, 5}, {0, 0, 2});
    ASSERT_EQ(shape.segments.size(), 2u);
    EXPECT_EQ(shape.segments[1].offset, 7);
    EXPECT_EQ(shape.segments[1].kind, 8);
    ASSERT_EQ(shape.vertices.size(), 14u);
    // Side (-dz, 0, dx) = (0, 0, 1): base (0.4, 0, 0), tip (1.4, 0, 0).
    EXPECT_DOUBLE_EQ(shape.vertices[0].z, -0.1);
    EXPECT_DOUBLE_EQ(shape.vertices[3].x, 1.4);
    EXPECT_DOUBLE_EQ(shape.vertices[4].z, 0.2);
    EXPECT_TRUE(shape.flags & Tarn::Impl::FeatureD::KindPolygons);
    // Shaft and head triangles of each ring, counted from the ring's first vertex.
    EXPECT_EQ(shape.indices, (std::vector<std::uint32_t>{0, 1, 6, 1, 5, 6, 2, 3, 4, 7, 8, 13, 8, 12,
                                                         13, 9, 10, 11}));
    ASSERT_EQ(pick.primitiveCount(), 2u);
    double3 hit;
    EXPECT_EQ(pick.intersect({1.2, 5, 0.15}, {1.2, -5, 0.15}, &hit, -1), 0);
    EXPECT_EQ(pick.intersect({1.2, 5, 0.25}, {1.2, -5, 0.25}, &hit, -1), -1);
}
