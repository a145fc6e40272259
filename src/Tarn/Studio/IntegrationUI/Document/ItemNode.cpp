#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

ItemNode::ItemNode(Context& context, Identifiable* item) : Node(context), mItem(item) {
    addFlags(FLAG_UPDATE_EVERY_SCENE);
}

ItemNode* ItemNode::create(Identifiable* item) {
    Project* owner = item != nullptr ? item->GetOwner() : nullptr;
    if (owner == nullptr || owner->context == nullptr) {
        return nullptr;
    }
    return new ItemNode(*owner->context, item); // registered with, and destroyed by, the context
}

void ItemNode::update(float deltaSeconds, SceneVisitor& visitor) {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    if (nodable != nullptr && nodable->isLocked()) {
        visitor.skipChildren = 1;
        return;
    }
    if (mItem == nullptr) {
        return;
    }
    // Overlays are drawn at the node's first visit of the frame, and at every screen's visit
    // for an item or appendix that asks for it.
    const bool first = !hasFlags(FLAG_PREPARED);
    const bool always = (mItem->GetState() & Statable::kAlwaysDrawOverlay) != 0;
    if (first || always) {
        mItem->drawOverlay(deltaSeconds, visitor);
    }
    for (Appendix* appendix : mItem->GetAppendices()) {
        if (first || always || (appendix->GetState() & Statable::kAlwaysDrawOverlay) != 0) {
            appendix->drawOverlay(deltaSeconds, visitor);
        }
    }
}

Box ItemNode::getLocalBounds() const {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    return nodable != nullptr ? nodable->localBounds() : Box{};
}

ProjectedRect ItemNode::getWorldBounds(const mat4& viewProjection, const mat4* volume) const {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    return nodable != nullptr ? nodable->worldBounds(viewProjection, volume)
                              : Node::getWorldBounds(viewProjection, volume);
}

void ItemNode::setHidden(bool hidden) {
    if (hidden == mHidden) {
        return;
    }
    mHidden = hidden;
    if (hidden) {
        mShownScreens = mVisibilityMask & kScreenBits;
        mVisibilityMask &= ~kScreenBits;
    } else {
        mVisibilityMask |= mShownScreens;
    }
}

bool ItemNode::PassesLocks(Identifiable* item) {
    if (item == nullptr) return true;
    DocumentContext& document = DocumentContext::Instance();
    Project* project = item->GetOwner();
    const Selection* state = project != nullptr ? &project->selection : nullptr;
    // Stages and layers are items of the tree too: ask for them first.
    Stage* stage = item->asStage();
    Layer* layer = item->asLayer();
    if (stage == nullptr && layer != nullptr) {
        stage = layer->stage;
    } else if (stage == nullptr) {
        Item* plain = item->asItem();
        layer = plain != nullptr ? plain->GetParent() : nullptr;
        stage = layer != nullptr ? layer->stage : nullptr;
    }
    if (document.GetFlag(GlobalFlag::LayerLock, false) && item->asStage() == nullptr) {
        const Layer* current = state != nullptr ? state->currentLayer : nullptr;
        if (item->asLayer() != nullptr ? layer != current
                                       : (layer != nullptr && layer != current)) {
            return false;
        }
    }
    if (document.GetFlag(GlobalFlag::StageLock, false) && stage != nullptr) {
        if (state == nullptr || stage != state->currentStage) return false;
    }
    return true;
}

bool ItemNode::hitTest(PickContext* context, const mat4* volume, float* distance) {
    if (!PassesLocks(mItem)) return false;
    if (wholePick != 0) return true;
    ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    if (nodable != nullptr && context != nullptr)
        return nodable->pickTest(*context, volume, distance);
    return Node::hitTest(context, volume, distance);
}

} // namespace Tarn::Studio::IntegrationUI
