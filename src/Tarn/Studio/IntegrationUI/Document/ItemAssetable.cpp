/*
 * Gives asset-backed items their shared steps: making the item node, checking and loading the
 * referenced asset, consuming pending bits and hanging a visual under the node. ImageItem, for
 * instance, asks IsAssetUsable before LoadAssetResource and attaches its quad once it has a
 * texture. The item node has to exist before that, since attaching without one leaves the visual
 * with no parent.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

bool ItemAssetable::hasIssue() const {
    if (!isActive()) {
        return true;
    }
    const AssetReference& reference = assetReference;
    // The record is asked before the asset is dereferenced below, because a non-null pointer alone
    // does not tell whether the asset is still alive.
    if (reference.asset == nullptr || reference.record == nullptr ||
        reference.record->IsDisposed()) {
        return true;
    }
    return !reference.asset->isVisible() || reference.asset->hasIssue();
}

bool ItemAssetable::CreateAssetItemNode() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(kItemNodeFlags);
    }
    return mNode != nullptr;
}

bool ItemAssetable::IsAssetUsable() {
    Asset* asset = assetReference.asset;
    // isValid must stay first, as it guards the dereferences of the asset after it.
    return assetReference.isValid() && asset->isVisible() && asset->IsUsable();
}

Resource* ItemAssetable::LoadAssetResource() {
    Asset* asset = assetReference.asset;
    return asset != nullptr ? asset->LoadResource(EngineContext()) : nullptr;
}

// One set bit is enough, and all the given bits are cleared: with pending 0x30, Consume(0x50)
// returns true and leaves 0x20.
bool ItemAssetable::Consume(std::uint32_t bits) {
    if ((pending & bits) == 0) {
        return false;
    }
    pending &= ~bits;
    MarkChanged();
    return true;
}

Context* ItemAssetable::EngineContext() const {
    return mOwner != nullptr ? mOwner->context : nullptr;
}

void ItemAssetable::AttachUnderItemNode(Node* node, bool attach) {
    if (node == nullptr) {
        return;
    }
    Node* parent = attach ? static_cast<Node*>(mNode) : nullptr;
    if (node->getParent() != parent) {
        node->setParent(parent);
    }
}

} // namespace Tarn::Studio::IntegrationUI
