/*
 * Shared helpers of a plan's editing policy: choosing the channel that speaks for the pointer, and
 * reaching the plan's state handler and renderer.
 */
#include "Tarn/Plan/Delegator.h"

#include "Tarn/Plan/Plan.h"

namespace Tarn::Plan {

void Delegator::collectView(Screen*, ObjectSet&) {}

PickChannel& Delegator::activeChannel() {
    if (drag.pick.hasHit()) return drag;
    if (!hover.pick.hasHit() && plan->hasFlags(InteractableNode::STATE_DRAG_MASK)) return drag;
    return hover;
}

StateHandler* Delegator::stateHandler() const { return plan->stateHandler(); }

Renderer* Delegator::renderer() const { return plan->renderer(); }

} // namespace Tarn::Plan
