/*
 * Intersects a ray with an oriented box by narrowing one parameter interval over the box's three
 * pairs of faces.
 */
#include "Tarn/Core/IntersectRayBox.h"

#include <algorithm>
#include <limits>

namespace Tarn {

using namespace filament::math;

bool intersectRayBox(const mat4& box, const double3& origin, const double3& direction,
                     float* distance, const double3* originShift) {
    // The tolerance is the single-precision 1e-4 widened to double.
    constexpr double kEpsilon = static_cast<double>(1e-4f);
    // Columns 0 to 2 are half-axes, column 3 the center.
    double3 center = box[3].xyz;
    if (originShift) center -= *originShift;
    double tmin = -std::numeric_limits<double>::max();
    double tmax = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        const double3 axis = box[i].xyz;
        const double e = dot(direction, axis);
        double t1 = dot(center + axis - origin, axis);
        double t2 = dot(center - axis - origin, axis);
        if (std::abs(e) > kEpsilon) {
            // Dividing cancels the axis scale: origin 0, direction 1, center 5 and half-axis 1
            // give 6 and 4, swapped to 4 and 6.
            t1 /= e;
            t2 /= e;
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
        } else if (t1 * t2 > kEpsilon) {
            return false; // parallel to the slab and outside it
        }
    }
    if (tmax < 0.0 || tmin > tmax) return false;
    // An origin inside the box gets the exit distance, in multiples of the direction's length.
    if (distance) *distance = static_cast<float>(tmin > 0.0 ? tmin : tmax);
    return true;
}

} // namespace Tarn
