#pragma once

#include "Tarn/Core/Feature.h"

#include <math/vec3.h>

namespace Tarn {

class PickGeometry;

/// Arrow markers: a flat filled arrow added to a shape record and a pick rectangle over it.
struct GizmoHandle {
    /// An arrow from position along direction, its head width across the direction's horizontal
    /// part turned a quarter about the vertical axis: (-dz, 0, dx).
    static void build(Impl::FeatureD& shape, PickGeometry& pick,
                      const filament::math::double3& position,
                      const filament::math::double3& direction);
    /// The seven outline points of the arrow (base = position + 0.4 direction, tip = base +
    /// direction) as a new closed ring of the shape with its three triangles, and the pick rectangle
    /// (base + 0.5 direction, 0.2 side, 0.5 direction) with priority 0.
    static void arrowPoints(Impl::FeatureD& shape, PickGeometry& pick,
                            const filament::math::double3& position,
                            const filament::math::double3& side,
                            const filament::math::double3& direction);
};

} // namespace Tarn
