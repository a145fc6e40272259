// The gizmo's cached transform record.

#include <gtest/gtest.h>

#include <cmath>

#include "Tarn/TRS.h"
#include "Tarn/TransformMath.h"

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Tarn::Impl::TRS;

TEST(TRS, RebuildsOnlyWhenAskedAndStale) {
    TRS trs;
    trs.setScale({2.0, 3.0, 1e-9}); // small factors stay as they are
    EXPECT_EQ(trs.matrix(false), mat4()); // not asked: the old cache
    const mat4 built = trs.matrix(true);
    EXPECT_EQ(built[0][0], 2.0);
    EXPECT_EQ(built[1][1], 3.0);
    EXPECT_EQ(built[2][2], 1e-9);

    // A second call finds nothing stale and hands back the cache untouched.
    trs.cached[3][0] = 42.0;
    EXPECT_EQ(trs.matrix(true)[3][0], 42.0);
    EXPECT_EQ(trs.flags & TRS::MatrixStale, 0u);
}

TEST(TRS, ComposesTranslationRotationScaleFromEulerAngles) {
    TRS trs;
    trs.setTranslation({1.0, 2.0, 3.0});
    trs.setEuler({0.0, M_PI / 2.0, 0.0});
    trs.setScale({2.0, 2.0, 2.0});
    const mat4& m = trs.matrix(true);
    EXPECT_NE(trs.flags & TRS::QuaternionCurrent, 0u);
    const mat4 expected = mat4::translation(double3{1.0, 2.0, 3.0}) *
                          mat4(Tarn::Impl::QuaternionFromEuler({0.0, M_PI / 2.0, 0.0})) *
                          mat4::scaling(double3{2.0});
    const double4 point{1.0, 0.0, 0.0, 1.0};
    const double4 got = m * point;
    const double4 want = expected * point;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
    // A quarter turn about y takes x to -z: (2, 0, 0) lands at (1, 2, 1).
    EXPECT_NEAR(got.x, 1.0, 1e-12);
    EXPECT_NEAR(got.z, 1.0, 1e-12);

    // A quaternion given afterwards wins over the Euler angles.
    trs.setRotation({1.0, 0.0, 0.0, 0.0});
    EXPECT_NEAR((trs.matrix(true) * point).x, 3.0, 1e-12);
}

} // namespace
