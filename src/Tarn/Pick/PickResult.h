#pragma once

#include "Tarn/Pick/PickRay.h"

namespace Tarn {

/**
 * One pick ray in both precisions. The double ray is the master: every operation computes it and
 * then copies it into the float ray.
 */
struct PickResult {
    PickRayF floatRay;
    PickRay doubleRay;

    PickRay& ray() { return doubleRay; }
    const PickRay& ray() const { return doubleRay; }

    /// Both rays at a window point of a screen (the float ray gets the matrices too).
    void fromScreen(Screen& screen, double x, double y);
    void fromScreen(Screen& screen, float x, float y);

    /// Re-aims both rays at a window point with the matrices already held (the float ray gets
    /// the new rays but keeps its matrices).
    void setPoint(double x, double y);
    void setPoint(float x, float y);

    /// A copy of this result aimed at the window position of a world point. The view state of
    /// the copy is not recomputed.
    PickResult atWorldPoint(const filament::math::double3& worldPoint) const;
    PickResult atWorldPoint(const filament::math::float3& worldPoint) const;
};

} // namespace Tarn
