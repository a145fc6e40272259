#include "Tarn/Core/VectorAngle.h"

#include "Tarn/Core/Logger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tarn {

using filament::math::double3;

namespace {

constexpr double kAngleEpsilon = 1e-4;

// The length product used as the cosine's denominator. The square root is taken only when the
// squared product is not already within 1e-4 of 1: callers rely on that exact rule.
double LengthProduct(const double3& a, const double3& b) {
    double g = dot(a, a) * dot(b, b);
    if (std::abs(g - 1.0) >= kAngleEpsilon) g = std::sqrt(g);
    return g;
}

// acos of a value that rounding may push just outside [-1, 1].
double SafeAcos(double k) { return std::acos(std::clamp(k, -1.0, 1.0)); }

// v turned by angle about the unit axis n (Rodrigues' formula).
double3 Rotate(const double3& v, const double3& n, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return v * c + cross(n, v) * s + n * (dot(n, v) * (1.0 - c));
}

} // namespace

double SignedAngle(const double3& a, const double3& b, const double3& n) {
    if (std::abs(dot(a, a) * dot(b, b)) < kAngleEpsilon) return 0.0;
    const double k = dot(a, b) / LengthProduct(a, b);
    if (std::abs(std::abs(k) - 1.0) < kAngleEpsilon) return k > 0.0 ? 0.0 : std::numbers::pi;
    const double theta = SafeAcos(k);
    return dot(cross(a, b), n) < 0.0 ? -theta : theta;
}

double UnsignedAngle(const double3& a, const double3& b) {
    if (std::abs(dot(a, a) * dot(b, b)) < kAngleEpsilon) return 0.0;
    return SafeAcos(dot(a, b) / LengthProduct(a, b));
}

std::array<double3, 32> EllipseOutline(const double3& c, const double3& a, const double3& b) {
    std::array<double3, 32> points;
    const double la = length(a);
    const double lb = length(b);
    const double3 normal = (la > 0.0 && lb > 0.0) ? cross(a / la, b / lb) : double3(0.0);
    const double ln = length(normal);
    if (!(ln > 1e-12)) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "EllipseOutline() -> parallel or zero axes, no outline : ({}, {}, {}) ({}, {}, {})",
                a.x, a.y, a.z, b.x, b.y, b.z);
        points.fill(c);
        return points;
    }
    const double3 ua = a / la;
    const double3 ub = b / lb;
    const double3 n = normal / ln;
    constexpr double kStep = std::numbers::pi / 16.0;
    double3 k = Rotate(ua, n, kStep * 0.5);
    for (auto& p : points) {
        p = c + ua * (0.5 * la * dot(ua, k)) + ub * (0.5 * lb * dot(ub, k));
        k = Rotate(k, n, kStep);
    }
    return points;
}

} // namespace Tarn
