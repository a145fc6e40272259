#include <gtest/gtest.h>

#include "Tarn/Core/Frustum.h"

using namespace filament::math;

namespace {

// The unit clip cube.
Tarn::Frustum ClipCube() {
    Tarn::Frustum f;
    f.setFromMatrix(mat4());
    return f;
}

} // namespace

TEST(Frustum, PlanesOfAScaledCubeAreNormalisedAndContainment) {
    Tarn::Frustum f;
    f.setFromMatrix(mat4::scaling(double3(0.5, 0.25, 1.0))); // the box |x| <= 2, |y| <= 4, |z| <= 1
    for (const double4& p : f.planes) EXPECT_NEAR(length(p.xyz), 1.0, 1e-12);
    EXPECT_TRUE(f.contains(double3(1.9, -3.9, 0.9)));
    EXPECT_TRUE(f.contains(double3(2.0, 0.0, 0.0))); // on a plane counts as inside
    EXPECT_FALSE(f.contains(double3(2.1, 0.0, 0.0)));
    EXPECT_FALSE(f.contains(double3(0.0, 0.0, -1.5)));
}

TEST(Frustum, ClipSegmentCases) {
    const Tarn::Frustum cube = ClipCube();
    struct Case {
        const char* name;
        double3 p, q;
        bool valid;
        double t0, t1;
    } cases[] = {
            {"inside", {-0.5, 0, 0}, {0.5, 0, 0}, true, 0.0, 1.0},
            {"leaves", {0, 0, 0}, {2, 0, 0}, true, 0.0, 0.5},
            {"enters", {-2, 0, 0}, {0, 0, 0}, true, 0.5, 1.0},
            {"crosses", {-3, 0, 0}, {3, 0, 0}, true, 1.0 / 3.0, 2.0 / 3.0},
            {"outside one plane", {2, -5, 0}, {3, 5, 0}, false, 0, 0},
            // Passes beside the cube: enters y at 1/6, leaves y at 1/2, enters x only at 2/3.
            {"beside the corner", {-3, -2, 0}, {0, 4, 0}, false, 0, 0},
            {"through the corner region", {-2, -2, 0}, {2, 2, 0}, true, 0.25, 0.75},
    };
    for (const Case& c : cases) {
        Tarn::ClipResult r{9, 9, 9};
        double3 s(7.0), e(7.0);
        const bool ok = Tarn::clipSegmentByPlanes(cube, r, c.p, c.q, &s, &e);
        EXPECT_EQ(ok, c.valid) << c.name;
        EXPECT_EQ(r.valid, c.valid ? 1 : 0) << c.name;
        if (c.valid) {
            EXPECT_NEAR(r.t0, c.t0, 1e-12) << c.name;
            EXPECT_NEAR(r.t1, c.t1, 1e-12) << c.name;
            const double3 expectStart = c.p + c.t0 * (c.q - c.p);
            EXPECT_NEAR(s.x, expectStart.x, 1e-12) << c.name;
            EXPECT_NEAR(e.y, (c.p + c.t1 * (c.q - c.p)).y, 1e-12) << c.name;
        } else {
            EXPECT_EQ(r.t0, 0.0) << c.name;
            EXPECT_EQ(r.t1, 0.0) << c.name;
            EXPECT_EQ(s.x, 7.0) << c.name; // outputs left as they were
        }
    }
}
