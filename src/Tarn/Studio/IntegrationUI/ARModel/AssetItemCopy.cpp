/*
 * Copies an item by creating a new one from the same asset and then carrying over name and
 * transform. Whatever belongs to a concrete item class is left to the caller, as the audio item's
 * factory does with its configurations.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AssetItemCopy.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

ItemAssetable* CopyAssetItem(Identifiable& source, Layer* layer, const std::string& name) {
    ItemAssetable* original = source.asItemAssetable();
    Layer* target = CloneTargetLayer(source, layer);
    if (original == nullptr || target == nullptr || !original->assetReference.isValid()) {
        return nullptr;
    }
    Asset* asset = original->assetReference.asset;
    Item* created = CreateItemFromAssetAndSelect(asset, target);
    // Equal types are what make the cast below valid, and callers rely on them to cast on to their
    // own class.
    if (created == nullptr || created->typeInfo() != original->typeInfo()) {
        return nullptr;
    }
    auto* copy = static_cast<ItemAssetable*>(created);
    copy->pending |= Statable::kPendingAll;
    copy->SetName(!name.empty()                  ? name
                  : !original->GetName().empty() ? original->GetName()
                                                 : asset->GetName());
    // Without a node on the source there is no transform to read, and the copy stays where it was
    // created.
    if (original->node() != nullptr) {
        copy->setTransform(original->node()->getTransform());
    }
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
