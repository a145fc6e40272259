#pragma once

#include <cstdint>
#include <vector>

#include <math/vec3.h>

namespace Tarn::Plan {

/// A guide line: its origin and the origin plus its unit direction.
struct GuideLine {
    filament::math::double3 origin{0.0};
    filament::math::double3 second{0.0};
};

/// Where two guide lines cross (the point of the first closest to the second).
struct GuideCrossing {
    filament::math::double3 point{0.0};
    int32_t first = 0;
    int32_t second = 0;
};

/// What a point was snapped to: nothing (0), a crossing (1) or a guide line (2), with the index.
struct GuideSnap {
    enum : int32_t { None = 0, AtCrossing = 1, OnLine = 2 };
    int32_t kind = None;
    filament::math::double3 point{0.0};
    int32_t index = 0;
};

/**
 * The snapping block of a pick channel: the guide lines a dragged point may snap to, their
 * crossings, the box around them, the last snap result and the constraint the editor applies.
 */
struct GuideSet {
    enum : uint32_t { ConstrainToPoint = 0x1, ConstrainToLine = 0x2 };

    filament::math::double3 direction{0.0};
    filament::math::double3 anchorOffset{0.0};
    std::vector<GuideLine> lines;
    std::vector<GuideCrossing> crossings;
    filament::math::double3 boxMin{1.7976931348623157e308};
    filament::math::double3 boxMax{-1.7976931348623157e308};
    GuideSnap snap;
    uint32_t constraint = 0;
    uint8_t constraintActive = 0;

    /// Empty lines and crossings (capacity kept), the empty box and zero for the rest.
    void reset();
};

} // namespace Tarn::Plan
