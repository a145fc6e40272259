/*
 * Answers an item's hierarchy questions by climbing from the item to its parent layer and on to
 * that layer's stage. By these defaults an item without a parent counts as hidden, not enabled in
 * the hierarchy and not in the document. The transforms here are identity defaults, for kinds with
 * a placement to override.
 */
#include "Tarn/Studio/IntegrationUI/Document/Item.h"

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include <math/mat4.h>

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

bool Item::isEnabledInHierarchy() const {
    return isEnabled() && mParent != nullptr && mParent->isEnabledInHierarchy();
}

bool Item::isHidden() const {
    // The layer's and the stage's flags are read directly, because this function itself reports a
    // parentless object as hidden.
    if ((state & kHidden) != 0 || mParent == nullptr || (mParent->state & kHidden) != 0) {
        return true;
    }
    const Stage* layerStage = mParent->stage;
    return layerStage == nullptr || (layerStage->state & kHidden) != 0;
}

bool Item::isInDocument() const {
    return Statable::isInDocument() && mParent != nullptr && mParent->isInDocument();
}

bool Item::followsStageElevation() const {
    // Built on the first call and then kept, so the five kinds need their type bits in the
    // registry before that call.
    static const std::uint32_t mask = [] {
        const TypeRegistry& registry = TypeRegistry::Instance();
        return registry.TypeBitOf("Stage") | registry.TypeBitOf("Layer") |
               registry.TypeBitOf("POIItem") | registry.TypeBitOf("GraphNodeItem") |
               registry.TypeBitOf("GraphEdgeItem");
    }();
    const TypeFactoryBase* factory = typeFactory();
    return factory != nullptr && (factory->typeBit() & mask) != 0;
}

Stage* Item::stage() const {
    if (const Stage* self = asStage()) {
        return const_cast<Stage*>(self);
    }
    if (const Layer* layer = asLayer()) {
        return layer->stage;
    }
    return mParent != nullptr ? mParent->stage : nullptr;
}

mat4f Item::transformF() const { return mat4f(); }

mat4 Item::transform() const { return mat4(); }

mat4f Item::worldTransformF() const { return mat4f(); }

mat4 Item::worldTransform() const { return mat4(); }

Statable* Item::VisitParent() const { return mParent; }

Layer* Item::GetLayer() {
    if (isStage()) {
        return nullptr;
    }
    if (Layer* layer = asLayer()) {
        return layer;
    }
    // Null while the item is detached.
    return mParent;
}

} // namespace Tarn::Studio::IntegrationUI
