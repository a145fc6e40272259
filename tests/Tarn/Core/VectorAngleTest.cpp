#include "Tarn/Core/VectorAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using filament::math::double3;
constexpr double kPi = std::numbers::pi;

struct AngleCase {
    const char* name;
    double3 a, b, n;
    double signedAngle;
    double unsignedAngle;
};

TEST(VectorAngle, SignedAndUnsignedAngleTable) {
    const double s = 0.005; // closer than the 1e-4 cosine snap
    const AngleCase cases[] = {
            {"quarter turn about +Y", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, kPi / 2, kPi / 2},
            {"quarter turn about -Y", {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, -kPi / 2, kPi / 2},
            {"zero first vector", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.0, 0.0},
            {"zero second vector", {3, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0.0, 0.0},
            {"nearly parallel snaps", {1, 0, 0}, {std::cos(s), std::sin(s), 0}, {0, 0, 1}, 0.0, s},
            {"antiparallel", {1, 0, 0}, {-2, 0, 0}, {0, 0, 1}, kPi, kPi},
            {"antiparallel against axis", {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, kPi, kPi},
            {"long vectors", {2, 0, 0}, {0, 3, 0}, {0, 0, 1}, kPi / 2, kPi / 2},
            {"obtuse, negative side", {1, 0, 0}, {-1, -1, 0}, {0, 0, 1}, -3 * kPi / 4, 3 * kPi / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Tarn::SignedAngle(c.a, c.b, c.n), c.signedAngle, 1e-12);
        EXPECT_NEAR(Tarn::UnsignedAngle(c.a, c.b), c.unsignedAngle, 1e-12);
    }
}

TEST(VectorAngle, NearUnitLengthsStayFinite) {
    // |a|^4 lies within 1e-4 of 1, so the length product is used unrooted and the cosine of a
    // vector with itself comes out a little above 1: the angle must still be 0, not NaN.
    const double3 a = double3(0.6, 0.8, 0.0) * 0.99999;
    EXPECT_EQ(Tarn::UnsignedAngle(a, a), 0.0);
    EXPECT_EQ(Tarn::SignedAngle(a, a, {0, 0, 1}), 0.0);
}

TEST(VectorAngle, EllipseOutlineOfPerpendicularAxesIsTheCircleOffsetByHalfAStep) {
    const auto points = Tarn::EllipseOutline({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const double angle = (2 * i + 1) * kPi / 32;
        EXPECT_NEAR(points[i].x, std::cos(angle), 1e-12);
        EXPECT_NEAR(points[i].y, std::sin(angle), 1e-12);
        EXPECT_NEAR(points[i].z, 0.0, 1e-12);
    }
}

TEST(VectorAngle, EllipseOutlineIsInscribedInItsParallelogram) {
    // Half-axes 2 and 1 around (1, 2, 3), in the plane z = 3.
    const double3 c{1, 2, 3};
    for (const auto& p : Tarn::EllipseOutline(c, {4, 0, 0}, {0, 2, 0})) {
        const double x = (p.x - c.x) / 2.0;
        const double y = p.y - c.y;
        EXPECT_NEAR(x * x + y * y, 1.0, 1e-12);
        EXPECT_NEAR(p.z, 3.0, 1e-12);
    }
    // A slanted pair: in the oblique frame of the two edge vectors each point has coordinates
    // (cos t, cos(t - alpha)) scaled by the half lengths, so it never leaves the parallelogram.
    const double3 a{2, 0, 0}, b{1, 1, 0};
    for (const auto& p : Tarn::EllipseOutline({0, 0, 0}, a, b)) {
        // Solve p = u * a + v * b for the oblique coordinates.
        const double v = p.y / b.y;
        const double u = (p.x - v * b.x) / a.x;
        EXPECT_LE(std::abs(u), 0.5 + 1e-12);
        EXPECT_LE(std::abs(v), 0.5 + 1e-12);
    }
}

TEST(VectorAngle, EllipseOutlineOfParallelAxesCollapsesToTheCenter) {
    const double3 c{5, 6, 7};
    for (const auto& p : Tarn::EllipseOutline(c, {1, 0, 0}, {3, 0, 0})) {
        EXPECT_EQ(p, c);
    }
    for (const auto& p : Tarn::EllipseOutline(c, {0, 0, 0}, {0, 1, 0})) {
        EXPECT_EQ(p, c);
    }
}

} // namespace
