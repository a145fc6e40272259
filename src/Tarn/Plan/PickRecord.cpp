/*
 * Keeps an object's mark bit and the record's downcasts in step with the object pointer.
 */
#include "Tarn/Plan/PickRecord.h"

#include "Tarn/Plan/Object.h"

namespace Tarn::Plan {

void PickRecord::apply() {
    if (object) {
        object->flags |= bit;
        shape = object->asShape();
        label = object->asLabel();
        node = object->asGraphNode();
        edge = object->asGraphEdge();
        return;
    }
    shape = nullptr;
    label = nullptr;
    node = nullptr;
    edge = nullptr;
    vertexIndex = edgeIndex = bodyIndex = -1;
}

void PickRecord::clear() {
    // The bit must go before the pointer is dropped; apply then takes its path without an object.
    if (object) object->flags &= ~bit;
    object = nullptr;
    apply();
}

} // namespace Tarn::Plan
