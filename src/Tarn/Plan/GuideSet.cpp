/*
 * Returns a guide set to its empty state for reuse, with the box inverted so that min exceeds max.
 */
#include "Tarn/Plan/GuideSet.h"

#include <cfloat>

namespace Tarn::Plan {

void GuideSet::reset() {
    direction = anchorOffset = filament::math::double3(0.0);
    lines.clear();
    crossings.clear();
    boxMin = filament::math::double3(DBL_MAX);
    boxMax = filament::math::double3(-DBL_MAX);
    snap = GuideSnap{};
    constraint = 0;
    constraintActive = 0;
}

} // namespace Tarn::Plan
