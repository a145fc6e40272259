#pragma once

#include <array>

#include <math/vec3.h>

namespace Tarn {

// Small double-precision vector helpers shared by the camera code, the street-view stepping and
// the drawn-shape templates. Their tolerances (1e-4) decide how callers snap angles, so they are
// part of the callers' behaviour: keep them as they are.

/// The angle from a to b in radians, in [-pi, pi]; negative when a x b points against n.
/// A zero vector gives 0; (anti)parallel vectors within 1e-4 of the cosine snap to 0 or pi.
double SignedAngle(const filament::math::double3& a, const filament::math::double3& b,
                   const filament::math::double3& n);

/// The unsigned angle between a and b in radians, in [0, pi]; 0 when either vector is zero.
/// No snapping: nearly parallel vectors give their small angle.
double UnsignedAngle(const filament::math::double3& a, const filament::math::double3& b);

/// 32 points of the elliptic outline inscribed in the parallelogram of center c and edge
/// vectors a and b: point i lies at the angle (2i + 1) * pi / 32 from a, turned toward b.
/// Parallel or zero vectors have no outline: every point is then c and a warning is logged.
std::array<filament::math::double3, 32> EllipseOutline(const filament::math::double3& c,
                                                       const filament::math::double3& a,
                                                       const filament::math::double3& b);

} // namespace Tarn
