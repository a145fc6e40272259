#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include "Tarn/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

ItemNode::ItemNode(Context& context, Identifiable* item) : Node(context), mItem(item) {
    addFlags(FLAG_UPDATE_EVERY_SCENE);
}

ItemNode* ItemNode::create(Identifiable* item) {
    Project* owner = item != nullptr ? item->GetOwner() : nullptr;
    if (owner == nullptr || owner->context == nullptr) {
        return nullptr;
    }
    return new ItemNode(*owner->context, item);   // registered with, and destroyed by, the context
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
    const bool always = (mItem->GetState() & Statable::kAlwaysDrawOverlay) != 0;
    if (!hasFlags(FLAG_PREPARED) || always) {
        mItem->drawOverlay(deltaSeconds, visitor);
        for (Appendix* appendix : mItem->GetAppendices()) {
            appendix->drawOverlay(deltaSeconds, visitor);
        }
    }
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

} // namespace Tarn::Studio::IntegrationUI
