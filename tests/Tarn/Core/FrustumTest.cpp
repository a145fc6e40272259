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

// Each of the six planes bounds its own face, in the documented order: a point just past one
// face lies on the outer side of that plane alone. In a camera's frustum the far plane keeps
// out what lies beyond the far distance and the near plane what lies before the near one.
TEST(Frustum, EachPlaneBoundsItsOwnFace) {
    const Tarn::Frustum cube = ClipCube();
    const double3 pastFace[6] = {{-1.5, 0, 0}, {1.5, 0, 0}, {0, -1.5, 0},
                                 {0, 1.5, 0},  {0, 0, 1.5}, {0, 0, -1.5}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_FALSE(cube.contains(pastFace[face]));
        for (int i = 0; i < 6; ++i) {
            const double4& p = cube.planes[i];
            const double d = dot(p.xyz, pastFace[face]) + p.w;
            EXPECT_EQ(d > 0.0, i == face) << "plane " << i;
        }
    }

    // Looking down -z with near 1 and far 10.
    Tarn::Frustum camera;
    camera.setFromMatrix(mat4::perspective(60.0, 1.0, 1.0, 10.0));
    EXPECT_TRUE(camera.contains(double3(0, 0, -5)));
    EXPECT_TRUE(camera.contains(double3(0, 0, -9.9)));
    EXPECT_FALSE(camera.contains(double3(0, 0, -10.5))) << "beyond the far plane";
    EXPECT_FALSE(camera.contains(double3(0, 0, -0.5))) << "before the near plane";
    EXPECT_NEAR(camera.planes[4].w, -10.0, 1e-9); // the far plane: -z <= 10
    EXPECT_NEAR(camera.planes[5].w, 1.0, 1e-9);   // the near plane: -z >= 1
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
