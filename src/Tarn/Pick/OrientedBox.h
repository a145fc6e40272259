#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Pick/PickRay.h"

namespace Tarn {

/**
 * A box in any orientation: its centre and three half-axis vectors (each from the centre to a
 * face, not normalised), double precision. The matrix form (`FromMatrix`, `matrix`) holds the
 * half axes in columns 0 to 2 and the centre in column 3, as Node::getOrientedVolume gives it.
 */
struct OrientedBox {
    filament::math::double3 a0{0.0};
    filament::math::double3 a1{0.0};
    filament::math::double3 a2{0.0};
    filament::math::double3 c{0.0};

    static OrientedBox FromMatrix(const filament::math::mat4& m);
    /// No extent along any axis (the box of a node without bounds).
    bool isEmpty() const;
    filament::math::mat4 matrix() const;

    /**
     * True when `PickRay::hitSegment` hits one of the twelve edges, tried in a fixed order: the
     * four edges around the -a1 face, the four along a1, the four around the +a1 face; the
     * first hit ends the test and writes its point when asked.
     */
    bool hitEdges(const PickRay& ray, double tolerance, filament::math::double3* point) const;
};

/// The slab test of `intersectRayBox` (IntersectRayBox.h) for a box in this form.
bool intersectRayBox(const OrientedBox& box, const filament::math::double3& origin,
                     const filament::math::double3& direction, float* distance,
                     const filament::math::double3* originShift);

} // namespace Tarn
