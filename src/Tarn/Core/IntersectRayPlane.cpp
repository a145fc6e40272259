/*
 * Solves for a parameter that is not confined to 0..1, so a plane crossed behind o or beyond p
 * still counts as a hit.
 */
#include "Tarn/Core/IntersectRayPlane.h"

#include <cmath>

namespace Tarn {

using namespace filament::math;

int IntersectRayPlane(const double3& o, const double3& p, const double3& q, const double3& n,
                      double3* point, double* parameter) {
    const double3 direction = p - o;
    const double d = dot(n, direction);
    if (std::abs(d) < 0.0001) return kRayPlaneParallel;
    const double t = dot(n, q - o) / d;
    if (point) *point = o + direction * t;
    if (parameter) *parameter = t;
    return kRayPlaneHit;
}

} // namespace Tarn
