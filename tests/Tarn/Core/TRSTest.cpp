// The gizmo's cached transform record.

#include <gtest/gtest.h>

#include <cmath>

#include "Tarn/Core/TRS.h"
#include "Tarn/Core/TransformMath.h"

namespace {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Tarn::Impl::TRS;

// The setters mark the cache stale and matrix(true) is what rebuilds it. With matrix(false) a
// caller gets the last built matrix even after a change, here the identity a new record starts
// with.
TEST(TRS, RebuildsOnlyWhenAskedAndStale) {
    TRS trs;
    trs.setScale({2.0, 3.0, 1e-9});       // small factors stay as they are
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
    // setEuler takes radians and leaves the quaternion to be derived later. Building the matrix
    // does that, so the flag is set by the time matrix(true) returns.
    EXPECT_NE(trs.flags & TRS::QuaternionCurrent, 0u);
    const mat4 expected = mat4::translation(double3{1.0, 2.0, 3.0}) *
                          mat4(Tarn::Impl::QuaternionFromEuler({0.0, M_PI / 2.0, 0.0})) *
                          mat4::scaling(double3{2.0});
    const double4 point{1.0, 0.0, 0.0, 1.0};
    // The scale acts first, then the rotation, then the translation: (1, 0, 0) becomes (2, 0, 0),
    // turns to (0, 0, -2), and adding (1, 2, 3) gives (1, 2, 1). The w of 1 lets the translation
    // take part.
    const double4 got = m * point;
    const double4 want = expected * point;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
    // A quarter turn about y takes x to -z: (2, 0, 0) lands at (1, 2, 1).
    EXPECT_NEAR(got.x, 1.0, 1e-12);
    EXPECT_NEAR(got.z, 1.0, 1e-12);

    // A quaternion given afterwards wins over the Euler angles.
    trs.setRotation({1.0, 0.0, 0.0, 0.0});
    // The quat constructor takes w first, so this is the identity. The point is only scaled and
    // moved: 2 * 1 + 1 = 3, where the quarter turn would still give 1.
    EXPECT_NEAR((trs.matrix(true) * point).x, 3.0, 1e-12);
}

} // namespace

namespace {

using filament::math::quat;

mat4 RotationAboutY(double degrees) {
    return mat4::rotation(degrees * M_PI / 180.0, double3{0.0, 1.0, 0.0});
}

void ExpectVec(const double3& got, const double3& want, double eps, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " [" << i << "]";
}

// fromMatrix writes Euler angles in degrees, unlike setEuler and assignMatrix, which work in
// radians. In the composed row 0.5 radians about z is therefore expected as about 28.65, while its
// quaternion uses the half angle, 0.25.
TEST(TRS, FromMatrixSplitsTranslationRotationInDegreesAndScale) {
    const struct {
        const char* name;
        mat4 matrix;
        double3 translation;
        double4 rotation; // x, y, z, w
        double3 euler;
        double3 scale;
    } cases[] = {
            {"identity", mat4(), {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}, {1, 1, 1}},
            {"translation",
             mat4::translation(double3{1, 2, 3}),
             {1, 2, 3},
             {0, 0, 0, 1},
             {0, 0, 0},
             {1, 1, 1}},
            // m = 1 > 0.9999: the gimbal rule gives X = 2 atan2(x, w) = 0 and Z = 0.
            {"quarter turn about y",
             RotationAboutY(90.0),
             {0, 0, 0},
             {0, std::sqrt(0.5), 0, std::sqrt(0.5)},
             {0, 90, 0},
             {1, 1, 1}},
            {"mirror",
             mat4::scaling(double3{-1, -1, -1}),
             {0, 0, 0},
             {0, 0, 0, 1},
             {0, 0, 0},
             {-1, -1, -1}},
            {"half turn about x (trace not positive)",
             mat4::rotation(M_PI, double3{1, 0, 0}),
             {0, 0, 0},
             {1, 0, 0, 0},
             {180, 0, 0},
             {1, 1, 1}},
            {"composed",
             mat4::translation(double3{5, -6, 7}) * mat4::rotation(0.5, double3{0, 0, 1}) *
                     mat4::scaling(double3{2, 3, 4}),
             {5, -6, 7},
             {0, 0, std::sin(0.25), std::cos(0.25)},
             {0, 0, 0.5 * 57.29577951308232},
             {2, 3, 4}},
    };
    for (const auto& c : cases) {
        TRS trs;
        trs.fromMatrix(c.matrix);
        ExpectVec(trs.translation, c.translation, 1e-12, c.name);
        // Degrees magnify an angular error about 57 times, hence a looser bound than for the other
        // parts.
        ExpectVec(trs.euler, c.euler, 1e-9, c.name);
        ExpectVec(trs.scale, c.scale, 1e-12, c.name);
        // q and -q are the same rotation.
        const double sign =
                (trs.rotation.w * c.rotation.w + trs.rotation.x * c.rotation.x) < 0 ? -1.0 : 1.0;
        // The sign comes from w and x alone, which is enough while each row has a non-zero w or x.
        // The half turn about x has w near 0, so x must decide there. A half turn about y or z
        // would have neither.
        EXPECT_NEAR(sign * trs.rotation.x, c.rotation.x, 1e-12) << c.name;
        EXPECT_NEAR(sign * trs.rotation.y, c.rotation.y, 1e-12) << c.name;
        EXPECT_NEAR(sign * trs.rotation.z, c.rotation.z, 1e-12) << c.name;
        EXPECT_NEAR(sign * trs.rotation.w, c.rotation.w, 1e-12) << c.name;
        // And back: the same matrix.
        const mat4 back = trs.toMatrix();
        // The mirror row also shows that toMatrix keeps a negative factor of ordinary size; only
        // tiny ones are raised and lose their sign.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(back[col][row], c.matrix[col][row], 1e-12) << c.name;
    }
}

TEST(TRS, UndecomposableMatrixKeepsTranslationAndScaleAndGivesTheIdentityRotation) {
    TRS trs;
    trs.translation = {1, 2, 3};
    trs.scale = {4, 5, 6};
    // Starts from a real rotation, so that the identity found below must have been written by
    // fromMatrix and not simply left over.
    trs.rotation = quat::fromAxisAngle(double3{0, 1, 0}, 1.0);
    mat4 flat(1.0);
    flat[3][3] = 1e-9; // w too small to divide by
    trs.fromMatrix(flat);
    ExpectVec(trs.translation, {1, 2, 3}, 0, "translation");
    ExpectVec(trs.scale, {4, 5, 6}, 0, "scale");
    EXPECT_EQ(trs.rotation.w, 1.0);
    ExpectVec(trs.euler, {0, 0, 0}, 0, "euler");
    // fromMatrix leaves the cache and the validity word alone.
    EXPECT_EQ(trs.flags, 7u);
}

TEST(TRS, ToMatrixRaisesTinyScalesWithoutTheirSign) {
    TRS trs;
    trs.scale = {0.0, 2.0, -0.0000001};
    // Factors too close to zero become +1e-6, so both 0 and -1e-7 end as 1e-6 while 2 passes
    // through. matrix() has no such floor: the first test gets its 1e-9 back.
    EXPECT_EQ(trs.toMatrix(), mat4::scaling(double3{1e-6, 2.0, 1e-6}));
    // toMatrix stores the raised factors in the record too, so calling it can change scale.
    ExpectVec(trs.scale, {0.000001, 2, 0.000001}, 0, "record");
    EXPECT_EQ(TRS{}.toMatrix(), mat4());
}

TEST(TRS, AssignMatrixKeepsRadiansAndSkipsAnEqualMatrix) {
    TRS trs;
    const mat4 m = mat4::translation(double3{1, 0, 0}) * RotationAboutY(30.0);
    trs.assignMatrix(m);
    EXPECT_NEAR(trs.euler.y, M_PI / 6.0, 1e-12);
    EXPECT_EQ(trs.flags, 7u);
    const mat4& rebuilt = trs.matrix(true);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(rebuilt[col][row], m[col][row], 1e-12);
    // Equal to the cache: nothing changes, not even an edited part.
    trs.translation.x = 99.0;
    // The comparison with the cache comes before any decomposing, so the 99 written straight into
    // the field survives.
    trs.assignMatrix(trs.cached);
    EXPECT_EQ(trs.translation.x, 99.0);
    // A NaN never compares equal.
    mat4 nan = trs.cached;
    nan[0][0] = std::nan("");
    trs.assignMatrix(nan);
    // The NaN matrix gets past the equality check and the parts are overwritten. This pins only
    // that 99 is gone, not what replaced it, since a NaN would pass as well.
    EXPECT_NE(trs.translation.x, 99.0);
}

TEST(TRS, RotationMatrixFollowsEulerAnglesSetLast) {
    TRS trs;
    trs.setEuler({0.0, 0.0, M_PI / 2.0});
    const filament::math::mat3 r = trs.rotationMatrix3();
    EXPECT_NE(trs.flags & TRS::QuaternionCurrent, 0u);
    ExpectVec(r * double3{1, 0, 0}, {0, 1, 0}, 1e-12, "x to y");
    // Written straight into the field, so QuaternionCurrent stays set from the call above. Were it
    // clear, the Euler angles would be turned into a quaternion again and hide this value.
    trs.rotation = quat(0.0, 0.0, 0.0, 0.0); // a zero quaternion reads as no rotation
    EXPECT_EQ(trs.rotationMatrix3(), filament::math::mat3());
}

} // namespace
