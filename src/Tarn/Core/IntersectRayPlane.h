#pragma once

#include <math/vec3.h>

namespace Tarn {

/// Results of IntersectRayPlane. Callers test a result against kRayPlaneHit (some also accept
/// the bit 8 together with it).
inline constexpr int kRayPlaneParallel = 2;
inline constexpr int kRayPlaneHit = 4;

/**
 * Intersects the line through o and p with the plane through q with normal n.
 *
 * With d = n . (p - o): when |d| < 0.0001 the line is taken as parallel and kRayPlaneParallel is
 * returned with the outputs untouched. Otherwise t = n . (q - o) / d, `point` = o + (p - o) t,
 * `parameter` = t, and the result is kRayPlaneHit. Either output may be null.
 */
int IntersectRayPlane(const filament::math::double3& o, const filament::math::double3& p,
                      const filament::math::double3& q, const filament::math::double3& n,
                      filament::math::double3* point, double* parameter);

} // namespace Tarn
