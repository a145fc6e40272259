#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn {

/**
 * Slab test of a ray against an oriented box given as a 4 x 4 matrix whose first three columns
 * are the box's half-axis vectors and whose fourth column is its center (less the origin shift
 * when one is given, so that origin-relative rays can be tested against world boxes).
 *
 * An axis along which the ray runs (|direction . axis| <= 1e-4) rejects the ray when it starts
 * outside that slab. On a hit, the distance is the entry distance, or the exit distance when the
 * ray starts inside the box (written as a float when asked).
 */
bool intersectRayBox(const filament::math::mat4& box, const filament::math::double3& origin,
                     const filament::math::double3& direction, float* distance,
                     const filament::math::double3* originShift);

} // namespace Tarn
