/*
 * Forwards node lookups and moves to one shared pair of function pointers, each checked for null
 * first, so callers need not know whether a graph exists.
 */
#include "Tarn/VisualFSM/NodePositions.h"

namespace Tarn::VisualFSM {

NodePositionHooks& NodePositions() {
    static NodePositionHooks hooks;
    return hooks;
}

bool FindNodePosition(int stateId, float* x, float* y) {
    const NodePositionHooks& hooks = NodePositions();
    return hooks.find != nullptr && hooks.find(stateId, x, y);
}

void MoveNodePosition(int stateId, float x, float y) {
    const NodePositionHooks& hooks = NodePositions();
    if (hooks.move != nullptr) hooks.move(stateId, x, y);
}

} // namespace Tarn::VisualFSM
