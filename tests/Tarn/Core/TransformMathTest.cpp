/*
 * Checks the matrix helpers beneath the transform record: splitting a matrix into its parts, the
 * 4x4 determinant and the quaternion of three Euler angles. The decomposition tests go through a
 * small wrapper that gathers the output arguments and the success flag in one struct. Expected
 * values are worked out by hand or composed with filament's own matrix functions, then compared
 * within rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Tarn/Core/TransformMath.h"

using namespace Tarn::Impl;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

// The 7s are values no case here produces, so an output still holding 7 was not written.
struct Parts {
    mat4 rotation;
    double3 scale{7.0};
    double3 translation{7.0};
    double3 shear{7.0};
    double4 perspective{7.0};
    bool ok = false;
};

Parts Decompose(const mat4& m) {
    Parts p;
    p.ok = DecomposeTransform(m, p.rotation, p.scale, p.translation, p.shear, p.perspective);
    return p;
}

void ExpectMatrixNear(const mat4& a, const mat4& b) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-12) << c << "," << r;
    }
}

} // namespace

TEST(DecomposeTransform, IdentityAndTranslation) {
    const Parts identity = Decompose(mat4());
    ASSERT_TRUE(identity.ok);
    EXPECT_EQ(identity.translation, double3(0.0));
    EXPECT_EQ(identity.scale, double3(1.0));
    EXPECT_EQ(identity.shear, double3(0.0));
    EXPECT_EQ(identity.perspective, double4(0, 0, 0, 1));
    ExpectMatrixNear(identity.rotation, mat4());

    // Rotation about y by 90 degrees, scale (2, 3, 4), translation (1, 2, 3); the same matrix
    // with [3][3] = 2 (every element doubled) gives the same parts.
    const mat4 trs = mat4::translation(double3{1, 2, 3}) *
                     mat4::rotation(std::numbers::pi / 2, double3{0, 1, 0}) *
                     mat4::scaling(double3{2, 3, 4});
    // Dividing by [3][3] comes first, so a common factor cancels: with w = 2 the translation
    // column holds (2, 4, 6, 2) and still reads as (1, 2, 3).
    for (double w : {1.0, 2.0}) {
        SCOPED_TRACE(w);
        const Parts p = Decompose(trs * w);
        ASSERT_TRUE(p.ok);
        EXPECT_NEAR(length(p.translation - double3{1, 2, 3}), 0.0, 1e-12);
        EXPECT_NEAR(length(p.scale - double3{2, 3, 4}), 0.0, 1e-12);
        EXPECT_NEAR(length(p.shear), 0.0, 1e-12);
        ExpectMatrixNear(p.rotation, mat4::rotation(std::numbers::pi / 2, double3{0, 1, 0}));
    }
}

TEST(DecomposeTransform, MirroredFrameNegatesAllScales) {
    const Parts p = Decompose(mat4::scaling(double3{2, 3, -4}));
    ASSERT_TRUE(p.ok);
    // The determinant is -24, so the frame is mirrored and all three factors change sign, not only
    // z. The rotation must make up for it: diag(-1, -1, 1) times (-2, -3, -4) gives (2, 3, -4)
    // again.
    EXPECT_NEAR(length(p.scale - double3{-2, -3, -4}), 0.0, 1e-12);
    // 180 degrees about z.
    ExpectMatrixNear(p.rotation, mat4::rotation(std::numbers::pi, double3{0, 0, 1}));
}

TEST(DecomposeTransform, ShearAndPerspectiveAreSeparated) {
    mat4 sheared;
    sheared[1][0] = 0.5; // x += 0.5 y
    const Parts shear = Decompose(sheared);
    ASSERT_TRUE(shear.ok);
    EXPECT_NEAR(shear.shear.z, 0.5, 1e-12); // xy
    // Column 1 is (0.5, 1, 0). Its part along x is taken out as shear before its length is
    // measured, so the scale stays 1 and not sqrt(1.25).
    EXPECT_NEAR(length(shear.scale - double3{1.0}), 0.0, 1e-12);

    mat4 projective;
    // Indices are column first, so this is the bottom row: w gains 0.25 x.
    projective[0][3] = 0.25;
    const Parts perspective = Decompose(projective);
    ASSERT_TRUE(perspective.ok);
    EXPECT_NEAR(perspective.perspective.x, 0.25, 1e-12);
    EXPECT_NEAR(perspective.perspective.w, 1.0, 1e-12);
}

TEST(DecomposeTransform, DegenerateMatricesLeaveTheOutputsAlone) {
    mat4 noW;
    noW[3][3] = 0.0;
    const mat4 flat = mat4::scaling(double3{1, 0, 1});
    // One matrix has no w to divide by, the other has a zero y scale and so cannot be inverted.
    // Callers can rely on their old values after a false return.
    for (const mat4& m : {noW, flat}) {
        const Parts p = Decompose(m);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.scale, double3(7.0));
        EXPECT_EQ(p.translation, double3(7.0));
        EXPECT_EQ(p.perspective, double4(7.0));
    }
}

TEST(Determinant4x4, MatchesKnownValues) {
    EXPECT_DOUBLE_EQ(Determinant4x4(mat4()), 1.0);
    EXPECT_DOUBLE_EQ(Determinant4x4(mat4::scaling(double3{2, 3, -4})), -24.0);
    const mat4 m{1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2};
    EXPECT_NEAR(Determinant4x4(m), 72.0, 1e-9);
    // Transposing keeps the determinant, so the result does not depend on whether the 16 values
    // fill columns or rows.
    EXPECT_NEAR(Determinant4x4(transpose(m)), 72.0, 1e-9);
}

TEST(QuaternionFromEuler, UnitQuaternionsOfKnownRotations) {
    const auto q0 = QuaternionFromEuler(double3{0.0});
    EXPECT_EQ(q0.w, 1.0);
    EXPECT_EQ(q0.x, 0.0);
    const auto qy = QuaternionFromEuler(double3{0.0, std::numbers::pi, 0.0});
    // A quaternion holds half the angle: for pi about y, y is sin(pi / 2) = 1 and w is cos(pi / 2)
    // = 0.
    EXPECT_NEAR(qy.y, 1.0, 1e-12);
    EXPECT_NEAR(qy.w, 0.0, 1e-12);
    // x first, then y, then z: the matrix of the quaternion equals Rz Ry Rx.
    const double3 angles{0.3, -0.7, 1.1};
    const mat4 expected = mat4::rotation(angles.z, double3{0, 0, 1}) *
                          mat4::rotation(angles.y, double3{0, 1, 0}) *
                          mat4::rotation(angles.x, double3{1, 0, 0});
    // Three different non-zero angles make a wrong order show. Comparing matrices avoids the sign
    // question, as q and -q give the same one.
    ExpectMatrixNear(mat4(QuaternionFromEuler(angles)), expected);
}
