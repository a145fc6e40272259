/*
 * Turns assets into items, singly, from the selection or from a drop. Each path ends in
 * CreateItemFromAsset, which picks the item kind, lets CreateItemInLayer add the item and then
 * fills it with the asset. The selection functions first gather the selected assets, then choose a
 * layer per asset and create inside one command batch. The two query functions use the same layer
 * lookup without making anything, so their answers match what creation would target.
 */
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"

#include <array>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemKindTable.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The item kind that shows an asset type: built in, or registered in the item kind table.
struct ItemKindOfAsset {
    std::type_index type;
    std::int32_t itemType;
};

// The two fixed cases win over the table, so a table entry for a texture or model type has no
// effect here. No value means that the expansions are asked instead.
std::optional<ItemKindOfAsset> KindOfAsset(std::int32_t assetType) {
    switch (assetType) {
    case kAssetTexture: return ItemKindOfAsset{typeid(ImageItem), kItemTypeImage};
    case kAssetModel: return ItemKindOfAsset{typeid(ModelItem), kItemTypeModel};
    default: break;
    }
    if (const ItemKindTable::Entry* entry = ItemKindTable::Instance().KindOfAssetType(assetType)) {
        return ItemKindOfAsset{entry->type, entry->itemType};
    }
    return std::nullopt;
}

Item* CreateByExpansions(Asset* asset, Layer* layer) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion == nullptr || !expansion->isEnabled()) {
            continue;
        }
        Identifiable* made = nullptr;
        // The first expansion that answers true ends the search, even when it hands back no object
        // or one that is not an item; the result is then null.
        if (expansion->createItemFromAsset(asset, layer, made, std::string())) {
            return made != nullptr ? made->asItem() : nullptr;
        }
    }
    return nullptr;
}

/// The selected assets of the project, in selection order; empty unless the selection's kind
/// mask holds the asset kind.
std::vector<Asset*> SelectedAssets(Project* project) {
    std::vector<Asset*> assets;
    TypeFactoryBase* factory = TypeRegistry::Instance().FindFactory(typeid(Asset));
    // The kind mask spares the walk over the selection when it holds no asset. A null project also
    // ends here with an empty list, which is what lets the callers use the project freely once the
    // list is not empty.
    if (project == nullptr || factory == nullptr ||
        (project->selection.kindMask & factory->typeBit()) == 0) {
        return assets;
    }
    for (Identifiable* object : project->selection.selected) {
        if (object != nullptr && object->isAsset()) {
            assets.push_back(object->asAsset());
        }
    }
    return assets;
}

/// The target layer of each asset type in the current stage, looked up once per type.
class TargetLayers {
public:
    // Reads the project without a null check, so it may be built only after SelectedAssets
    // returned something.
    explicit TargetLayers(Project* project) : mStage(project->selection.currentStage) {}

    Layer* For(std::int32_t assetType) {
        for (const auto& [type, layer] : mFound) {
            if (type == assetType) return layer;
        }
        Layer* layer = Stage::FindLayerForAssetType(mStage, assetType);
        // A missing layer is remembered too, so ten assets of a type without a target cost one
        // lookup, not ten. The list is searched linearly, which suits the few distinct types of a
        // selection.
        mFound.emplace_back(assetType, layer);
        return layer;
    }
    /// The types looked up so far that have a layer.
    std::size_t TypesWithLayer() const {
        std::size_t count = 0;
        for (const auto& entry : mFound) count += entry.second != nullptr ? 1 : 0;
        return count;
    }

private:
    Stage* mStage;
    std::vector<std::pair<std::int32_t, Layer*>> mFound;
};

/// Runs the creation of one item per chosen asset inside one batch and selects what was made.
template <class ChooseLayer>
void CreateInBatch(Project* project, const std::vector<Asset*>& assets, ChooseLayer choose) {
    // Assets without a layer, and those that yield no item, are skipped. The assets arrive as a
    // separate list, so replacing the project's selection at the end does not disturb the loop.
    CommandManager& commands = CommandManager::Get();
    commands.BeginBatch();
    std::vector<Identifiable*> made;
    for (Asset* asset : assets) {
        if (Layer* layer = choose(asset)) {
            if (Item* item = CreateItemFromAsset(asset, layer)) made.push_back(item);
        }
    }
    // Assigned before the batch closes, and also when nothing was made, with a count of 0.
    project->selection.Assign(made.data(), made.size());
    commands.EndBatch();
}

} // namespace

Item* CreateItemFromAsset(Asset* asset, Layer* layer) {
    if (asset == nullptr || layer == nullptr) {
        return nullptr;
    }
    const std::optional<ItemKindOfAsset> kind = KindOfAsset(asset->assetType);
    if (!kind) {
        return CreateByExpansions(asset, layer);
    }
    // Run at once, not at the next flush, so the item is already in its layer when the asset is
    // set and the refresh below runs.
    Item* item = CreateItemInLayer(layer, kind->type, kind->itemType, asset->GetName(), true);
    ItemAssetable* shower = item != nullptr ? item->asItemAssetable() : nullptr;
    // An item that cannot hold an asset reference is returned as created; null from a refused
    // creation takes this way out as well.
    if (shower == nullptr) {
        return item;
    }
    if (shower->assetReference.asset != asset) {
        shower->assetReference.Set(asset);
    }
    // Marks all the work as due and does it now, so a caller can read the result straight away;
    // CreateItemAtDrop needs the model's bounds right after this call.
    shower->pending |= Statable::kPendingAll;
    shower->refresh();
    return item;
}

Item* CreateItemFromAssetAndSelect(Asset* asset, Layer* layer) {
    Item* item = CreateItemFromAsset(asset, layer);
    if (item != nullptr && item->GetOwner() != nullptr) {
        item->GetOwner()->selection.Select(item);
    }
    return item;
}

void CreateItemsFromSelectedAssets(Project* project) {
    const std::vector<Asset*> assets = SelectedAssets(project);
    if (assets.empty()) {
        return;
    }
    TargetLayers targets(project);
    CreateInBatch(project, assets,
                  [&targets](Asset* asset) { return targets.For(asset->assetType); });
}

void ExportSelectedAssetsToLayer(Project* project, Layer* layer) {
    const std::vector<Asset*> assets = SelectedAssets(project);
    if (assets.empty()) {
        return;
    }
    CreateInBatch(project, assets, [layer](Asset* asset) {
        // Unlike the creation by stage, the layer is fixed, so a type it refuses is skipped
        // instead of sent to another layer.
        return Layer::AcceptsAssetType(layer, asset->assetType) ? layer : nullptr;
    });
}

std::size_t CountSelectedAssetKinds(Project* project) {
    const std::vector<Asset*> assets = SelectedAssets(project);
    if (assets.empty()) {
        return 0;
    }
    TargetLayers targets(project);
    // Only fills the lookup; each type enters it once, so three textures and a model count as at
    // most 2.
    for (Asset* asset : assets) {
        targets.For(asset->assetType);
    }
    return targets.TypesWithLayer();
}

bool CanCreateItemsFromSelectedAssets(Project* project) {
    const std::vector<Asset*> assets = SelectedAssets(project);
    if (assets.empty()) {
        return false;
    }
    TargetLayers targets(project);
    for (Asset* asset : assets) {
        if (targets.For(asset->assetType) != nullptr) return true;
    }
    return false;
}

filament::math::double3 DropOffsetOfModel(const Box& box) {
    if (box.halfExtent.x == 0.0 && box.halfExtent.y == 0.0 && box.halfExtent.z == 0.0 &&
        box.center == filament::math::double3(0.0)) {
        return filament::math::double3(0.0); // nothing shown yet
    }
    // For centre height 5 and half height 2 the bottom is 3, so the lift is 3 and the item goes
    // down by 3 to rest on the plane. For centre -5 the top is -3 and the lift -7, which raises it
    // by 7. For centre 1 the box spans -1 to 3, crosses the origin's level and gets no lift.
    const double bottom = box.center.y - box.halfExtent.y;
    const double top = box.center.y + box.halfExtent.y;
    // A model that reaches down to its origin's level (or below it) keeps its height.
    const double lift = bottom > 0.0 || top < 0.0 ? bottom : 0.0;
    return {box.center.x, lift, box.center.z};
}

Item* CreateItemAtDrop(const AssetDrop& drop, Asset* asset) {
    if (asset == nullptr || drop.layer == nullptr) {
        return nullptr;
    }
    Item* item = CreateItemFromAssetAndSelect(asset, drop.layer);
    if (item != nullptr && item->isDropPlaceable()) {
        // The drop's own height is discarded before the model offset, which may set a new one.
        filament::math::double3 position = drop.position;
        position.y = 0.0;
        if (const ModelItem* model = item->asModelItem()) {
            // A drop at x 10, z 4 with a box centred at x 3, z 0 puts the item at x 7, z 4, so the
            // box centre lands on the pointer.
            position -= DropOffsetOfModel(model->localBounds());
        }
        item->setPosition(position);
    }
    return item;
}

} // namespace Tarn::Studio::IntegrationUI
