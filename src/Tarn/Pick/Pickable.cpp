/*
 * Default behaviour of a pickable node: the hit test runs the pick's origin-relative ray against
 * the node's volume, and the event handler takes nothing.
 */
#include "Tarn/Pick/Pickable.h"

#include "Tarn/Core/IntersectRayBox.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"

namespace Tarn {

bool Pickable::hitTest(PickContext* context, const filament::math::mat4* volume, float* distance) {
    // Missing input counts as a miss and leaves the distance unwritten.
    if (volume == nullptr || context == nullptr || context->result == nullptr) {
        return false;
    }
    // The origin-relative ray against the volume moved by the same origin.
    const PickRay& ray = context->result->ray();
    return intersectRayBox(*volume, ray.shifted.start, ray.shifted.direction, distance,
                           &ray.viewState.origin);
}

bool Pickable::onPickEvent(std::uint32_t eventFlags, void* eventData) { return false; }

} // namespace Tarn
