/*
 * Creates layer items that show assets, either for one asset or for those selected in the current
 * project. Two parallel switches give the item class and item kind of an asset type, and types
 * without a kind are offered to the enabled expansions. Both bulk functions pass through
 * CreateAndSelect, which makes the items in one batch and then selects them; they differ in where
 * the layer comes from and in whether assets are filtered by it first.
 */
#include "Tarn/Studio/IntegrationUI/Command/AssetItemCreation.h"

#include <set>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Document/VectorMapItem.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Has to cover the same types as ItemKindForAssetType: a type added only there would pass the kind
// check in CreateItemFromAsset and arrive here at typeid(void).
std::type_index ItemClassForAssetType(std::int32_t assetType) {
    switch (assetType) {
        case kAssetTexture: return typeid(ImageItem);
        case kAssetModel: return typeid(ModelItem);
        case kAssetPointCloud: return typeid(PointCloudItem);
        case kAssetStreetView: return typeid(StreetViewItem);
        case kAssetVectorMap: return typeid(VectorMapItem);
        default: return typeid(void);
    }
}

// The selected assets of the current project, in selection order.
std::vector<Asset*> SelectedAssets(Project* project) {
    // A separate list of pointers, so replacing the selection later does not disturb it. Selected
    // objects that are not assets are passed over.
    std::vector<Asset*> assets;
    if (project == nullptr) return assets;
    for (Identifiable* object : project->selection.selected) {
        if (object != nullptr && ReferenceInfo::IsAlive(object)) {
            if (Asset* asset = object->asAsset()) assets.push_back(asset);
        }
    }
    return assets;
}

std::size_t CreateAndSelect(Project* project, const std::vector<Asset*>& assets, Layer* layer) {
    // Checked before the batch is opened, so a call with nothing to do leaves the command manager
    // alone.
    if (project == nullptr || layer == nullptr || assets.empty()) return 0;
    std::vector<Identifiable*> made;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    for (Asset* asset : assets) {
        if (Item* item = CreateItemFromAsset(asset, layer)) made.push_back(item);
    }
    manager.EndBatch();
    // The new items replace the assets in the selection, but only if there are some. Of three
    // assets where one fits no item, two items end up selected and the result is 2; if none fits,
    // the assets stay selected.
    if (!made.empty()) project->selection.Assign(made.data(), made.size());
    return made.size();
}

} // namespace

std::int32_t ItemKindForAssetType(std::int32_t assetType) {
    switch (assetType) {
        case kAssetTexture: return kItemTypeImage;
        case kAssetModel: return kItemTypeModel;
        case kAssetPointCloud: return kItemTypePointCloud;
        case kAssetStreetView: return kItemTypeStreetView;
        case kAssetVectorMap: return kItemTypeVectorMap;
        default: return -1;
    }
}

Item* CreateItemFromAsset(Asset* asset, Layer* layer) {
    if (asset == nullptr || layer == nullptr || !ReferenceInfo::IsAlive(asset)) return nullptr;
    const std::int32_t kind = ItemKindForAssetType(asset->assetType);
    // Any kind from 0 up is built in; -1 leads on to the expansions.
    if (kind >= 0) {
        Item* item = CreateItemInLayer(layer, ItemClassForAssetType(asset->assetType), kind, asset->GetName(), true);
        if (ItemAssetable* shown = item != nullptr ? item->asItemAssetable() : nullptr) {
            // The item already exists when it receives its asset, so it is marked for a refresh
            // after the reference is set.
            shown->assetReference.Set(asset);
            shown->pending |= Statable::kPendingRefresh;
        }
        // Types with a built-in kind end here even when no item was made; the expansions are asked
        // only about the other types.
        return item;
    }
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion == nullptr || !expansion->isEnabled()) continue;
        Identifiable* made = nullptr;
        // The first expansion that returns true settles the matter, even if it gives no object or
        // one that is not an item; the result is then null.
        if (expansion->createItemFromAsset(asset, layer, made, asset->GetName())) {
            return made != nullptr ? made->asItem() : nullptr;
        }
    }
    return nullptr;
}

std::size_t CreateItemsFromSelectedAssets() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return 0;
    // The types are not filtered beforehand, so an asset that yields no item is simply not
    // counted. Without a current layer the result is 0.
    return CreateAndSelect(project, SelectedAssets(project), project->selection.currentLayer);
}

std::size_t ExportSelectedAssetsToLayer(Layer* layer) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    std::vector<Asset*> accepted;
    // Without a current project the list is empty, and CreateAndSelect returns 0 for it.
    for (Asset* asset : SelectedAssets(project)) {
        if (Layer::AcceptsAssetType(layer, asset->assetType)) accepted.push_back(asset);
    }
    return CreateAndSelect(project, accepted, layer);
}

std::size_t CountSelectedAssetKinds() {
    // Repeated types collapse in the set: two textures and one model give 2.
    std::set<std::int32_t> kinds;
    for (Asset* asset : SelectedAssets(DocumentContext::Instance().GetCurrentProject())) kinds.insert(asset->assetType);
    return kinds.size();
}

} // namespace Tarn::Studio::IntegrationUI
