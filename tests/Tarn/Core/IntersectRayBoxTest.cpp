/*
 * Checks ray against box hits where the box is a matrix: its columns are the half extents and its
 * translation the centre. A table of rays with hand-worked distances covers entry, exit, misses
 * and parallel rays; a second test moves the box by an origin shift.
 */
#include "Tarn/Core/IntersectRayBox.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace filament::math;

struct RayBoxCase {
    const char* name;
    double3 origin, direction;
    bool hit;
    float distance;
};

TEST(IntersectRayBox, SlabTestTable) {
    // A box of half extents (1, 2, 3) around (10, 0, 0).
    const mat4 box(mat3(double3(1.0, 2.0, 3.0)), double3(10.0, 0.0, 0.0));
    // In the diagonal case the ray reaches y = -2 after sqrt(2) but x = 9 only after 2 * sqrt(2),
    // where y is -1 and still inside; the later of the two entries is the distance.
    const RayBoxCase cases[] = {
            {"enters the near face", {0, 0, 0}, {1, 0, 0}, true, 9.0f},
            {"starts inside: exit distance", {10, 0, 0}, {1, 0, 0}, true, 1.0f},
            {"points away", {0, 0, 0}, {-1, 0, 0}, false, 0.0f},
            {"passes beside", {0, 2.5, 0}, {1, 0, 0}, false, 0.0f},
            {"parallel inside the slab", {9.5, -5, 0}, {0, 1, 0}, true, 3.0f},
            {"parallel outside the slab", {12, -5, 0}, {0, 1, 0}, false, 0.0f},
            {"diagonal",
             {7, -3, 0},
             {std::sqrt(0.5), std::sqrt(0.5), 0},
             true,
             float(2.0 * std::sqrt(2.0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float distance = -1.0f;
        EXPECT_EQ(Tarn::intersectRayBox(box, c.origin, c.direction, &distance, nullptr), c.hit);
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-5);
        }
    }
}

TEST(IntersectRayBox, OriginShiftMovesTheBoxIntoRayCoordinates) {
    // A unit box far from the origin, tested with an origin-relative ray.
    const double3 shift{4000000.0, 0.0, -3000000.0};
    const mat4 box = mat4::translation(shift + double3(5.0, 0.0, 0.0));
    float distance = 0.0f;
    EXPECT_TRUE(Tarn::intersectRayBox(box, {0, 0, 0}, {1, 0, 0}, &distance, &shift));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    // Without the shift the box stays 3000000 off in z, so the ray misses.
    EXPECT_FALSE(Tarn::intersectRayBox(box, {0, 0, 0}, {1, 0, 0}, nullptr, nullptr));
}

} // namespace
