#pragma once

#include <cstddef>
#include <vector>

#include <math/vec3.h>

namespace Tarn::Format {

/**
 * Thins a polyline for drawing: a radial pass keeps the first point, every following point at
 * least `tolerance` from the last kept one, and the last point; Douglas-Peucker then keeps, in
 * each range, the point farthest from the chord (the later one of equals) while it lies farther
 * than `tolerance`. With two points or fewer, or a zero tolerance, the points pass unchanged.
 * The result replaces `out`, in single precision.
 */
void simplifyPolyline(const filament::math::double3* points, std::size_t count, double tolerance,
                      std::vector<filament::math::float3>& out);

} // namespace Tarn::Format
