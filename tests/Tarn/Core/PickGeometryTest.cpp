/*
 * Checks picking by a line through points, segments, rectangles, volumes and meshes, and the
 * closest-point routine for two segments. Shapes get ids from 0 in the order added; intersect
 * answers the id of the hit, or -1, and writes the hit point. With -1 as its last argument it
 * searches the shapes for the nearest hit, or for the first in priority order once that is set;
 * with an id it looks at that shape alone.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/PickGeometry.h"

#include <cstdlib>
#include <cstring>

using namespace filament::math;
using Tarn::PickGeometry;

namespace {

// A pick segment along -z through (x, y), from z = 10 to z = -10.
struct Ray {
    double3 start, end;
};
Ray Down(double x, double y) { return {{x, y, 10}, {x, y, -10}}; }

} // namespace

TEST(PickGeometry, EmptyAndUnknownIdsAnswerMinusOne) {
    PickGeometry g;
    const Ray r = Down(0, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), -1);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, 3), -1);
    g.setPriorityOrder(true);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), -1);
    g.addPoint({0, 0, 0}, 0.1, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, 5), -1);
}

TEST(PickGeometry, NearestHitTiesGoToTheFirstAdded) {
    PickGeometry g;
    g.addPoint({0, 0, 0}, 0.1, 0);                      // id 0, distance 10
    g.addPoint({0.05, 0, 2}, 0.1, 0);                   // id 1, distance 8: nearer
    g.addRectangle({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, 0); // id 2, distance 5
    g.addRectangle({0, 0, 5}, {2, 0, 0}, {0, 2, 0}, 0); // id 3, same distance as id 2
    const Ray r = Down(0, 0);
    double3 hit;
    EXPECT_EQ(g.intersect(r.start, r.end, &hit, -1), 2);
    EXPECT_DOUBLE_EQ(hit.z, 5.0);
    // Off the small rectangle, inside the large one.
    const Ray side = Down(1.5, 0);
    EXPECT_EQ(g.intersect(side.start, side.end, &hit, -1), 3);
}

TEST(PickGeometry, PriorityOrderAnswersTheFirstHitInOrder) {
    PickGeometry g;
    g.addPoint({0, 0, 4}, 0.1, 1);
    g.addPoint({0, 0, -4}, 0.1, 5);
    g.addPoint({0, 0, 0}, 0.1, 5);
    // id 0 at z = 4 is the nearest but has priority 1. Of the two with priority 5, id 1 wins over
    // id 2 although it is farther, 14 against 10: distance plays no part in this order.
    g.setPriorityOrder(true);
    const Ray r = Down(0, 0);
    double3 hit;
    EXPECT_EQ(g.intersect(r.start, r.end, &hit, -1), 1); // priority 5 first, then lower id
    EXPECT_DOUBLE_EQ(hit.z, -4.0);
}

TEST(PickGeometry, ByIdAnswersTheIdEvenOnAMissWithTheClosestPoint) {
    PickGeometry g;
    g.addSegment({-1, 5, 0}, {1, 5, 0}, 0.01, 0);
    g.addRectangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0);
    const Ray r = Down(0.5, 0);
    double3 hit(9.0);
    // The segment passes 5 away against a tolerance of 0.01, yet asking by id answers the id and
    // its closest point; a caller must not take the answer as proof of a hit.
    EXPECT_EQ(g.intersect(r.start, r.end, &hit, 0), 0);
    EXPECT_NEAR(hit.x, 0.5, 1e-12);
    EXPECT_NEAR(hit.y, 5.0, 1e-12);
    const Ray far = Down(30, 30);
    EXPECT_EQ(g.intersect(far.start, far.end, &hit, 1), 1);
    EXPECT_NEAR(hit.x, 30.0, 1e-12); // the plane point
    EXPECT_EQ(g.intersect(far.start, far.end, &hit, -1), -1);
}

TEST(PickGeometry, KindsThatMustNotHit) {
    PickGeometry g;
    g.addSegment({0, 0, -1}, {0, 0, 1}, 1.0, 0);        // parallel to the ray
    g.addRectangle({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0); // edge-on
    g.addVolume(mat4(), 0);                             // the unit cube holds the start below
    const Ray r{{0, 0, 0.5}, {0, 0, -10}};
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), -1);
    // A point behind the start of the pick segment is still hit (unbounded line).
    g.addPoint({0, 0, 20}, 0.1, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), 3);
}

TEST(PickGeometry, TransformsMoveScaleAndRebuildLazily) {
    PickGeometry g;
    g.addPoint({0, 0, 0}, 0.1, 0);
    g.setTransform(mat4::translation(double3(3, 0, 0)), 7); // no such id: nothing changes
    Ray r = Down(0, 0);
    // Queries before the transform too, so a result built here must be redone after it.
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), 0);
    // Scaling by 4 scales the tolerance by sqrt((16 + 16 + 16) / 2): 0.35 off is inside 0.49.
    g.setTransform(mat4::translation(double3(3, 0, 0)) * mat4::scaling(double3(4.0)), 0);
    // The scale acts before the translation, so the point lands at x = 3, not 12.
    r = Down(3.35, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), 0);
    r = Down(0, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, nullptr, -1), -1);
}

TEST(PickGeometry, MeshHitsTheNearestTriangle) {
    // Two stacked triangles over a vertex buffer with a 4-byte tag before each position.
    struct Vertex {
        std::uint32_t tag;
        // Fills the gap before the 8-byte aligned doubles: xyz starts at byte 8, the offset given
        // to the view, and a vertex takes 32 bytes.
        std::uint32_t pad;
        double xyz[3];
    };
    Vertex vertices[6] = {{0, 0, {-1, -1, 0}}, {0, 0, {1, -1, 0}}, {0, 0, {0, 1, 0}},
                          {0, 0, {-1, -1, 2}}, {0, 0, {1, -1, 2}}, {0, 0, {0, 1, 2}}};
    const std::uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    Tarn::PickBufferView vb{std::malloc(sizeof vertices), 6, 8, sizeof(Vertex), 1};
    std::memcpy(vb.data, vertices, sizeof vertices);
    Tarn::PickBufferView ib{std::malloc(sizeof indices), 6, 0, 0, 1};
    std::memcpy(ib.data, indices, sizeof indices);
    PickGeometry g;
    const auto v = g.addVertexBuffer(vb);
    const auto i = g.addIndexBuffer(ib);
    // The call takes over the malloc block and clears the view's pointer, so the test must neither
    // use nor free it.
    EXPECT_EQ(vb.data, nullptr);
    // The zeros take the whole index buffer: the hit below lies on the second triangle, indices 3
    // to 5.
    ASSERT_TRUE(g.addMesh({v, i, 0, 0, 0, 0}, 0));
    EXPECT_FALSE(g.addMesh({v, i, 4, 6, 0, 0}, 0)); // past the index buffer
    double3 hit;
    const Ray r = Down(0, 0);
    EXPECT_EQ(g.intersect(r.start, r.end, &hit, -1), 0);
    EXPECT_DOUBLE_EQ(hit.z, 2.0);
}

// Codes as they come out here: 1 when the closest points lie within both segments, 0 when those of
// the lines fall outside one (x = 5 against an end at 1), 2 when collinear segments meet at an
// end, -1 when they are parallel or collinear with a gap.
TEST(ClosestPoints, ResultCodes) {
    double3 a, b;
    double s = 0, u = 0;
    EXPECT_EQ(Tarn::closestPointsOfSegments({-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, &a, &s,
                                            &b, &u),
              1);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(b.z, 1.0);
    EXPECT_EQ(Tarn::closestPointsOfSegments({-1, 0, 0}, {1, 0, 0}, {5, -1, 1}, {5, 1, 1}, &a, &s,
                                            &b, &u),
              0);
    EXPECT_EQ(Tarn::closestPointsOfSegments({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, &a, &s, &b,
                                            &u),
              -1);
    EXPECT_EQ(Tarn::closestPointsOfSegments({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, &a, &s, &b,
                                            &u),
              2);
    EXPECT_EQ(Tarn::closestPointsOfSegments({0, 0, 0}, {1, 0, 0}, {1.5, 0, 0}, {2, 0, 0}, &a, &s,
                                            &b, &u),
              -1);
}
