#pragma once

#include <math/vec3.h>

namespace Tarn {

/// An axis-aligned box in double precision, as a center and half extents. All zero is empty.
struct Box {
    filament::math::double3 center{0.0};
    filament::math::double3 halfExtent{0.0};
};

} // namespace Tarn
