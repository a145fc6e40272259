#pragma once

#include <math/vec3.h>

#include "Tarn/Scene/ScreenProjectionState.h"

namespace Tarn::Plan {

/**
 * The pick result of one pointer event as a pick channel keeps it, followed by the points the
 * editor works out from it. Whole-record copies carry the points along.
 */
struct ChannelEvent {
    ScreenProjectionState pointer;
    filament::math::double3 planePoint{0.0};
    filament::math::double3 pickedPoint{0.0};
    filament::math::double3 constrainedPoint{0.0};
    filament::math::double3 snappedPoint{0.0};
    filament::math::double3 dragOffset{0.0};

    /// A fresh pointer record (identity matrices, zero cursor, screen scale 1) and zero points.
    void reset() { *this = ChannelEvent{}; }
};

} // namespace Tarn::Plan
