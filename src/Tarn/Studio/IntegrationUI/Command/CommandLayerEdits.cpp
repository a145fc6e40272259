// Layer - Add, Remove, Reorder and Merge; Asset - Add and Remove.

#include "Tarn/Studio/IntegrationUI/Command/CommandAssetAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerReorder.h"

#include <algorithm>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Command/OrderedList.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

// --- Layer - Add / Remove -----------------------------------------------------------------------

template <int Remove>
CommandLayerAddOrRemove<Remove>::CommandLayerAddOrRemove(Project* project, Stage* stage,
                                                         Layer* layer, std::uint64_t index)
    : CommandAddOrRemoveBase<Remove>(layer), mProject(project), mStage(stage), mLayer(layer),
      mIndex(index) {}

template <int Remove> const char* CommandLayerAddOrRemove<Remove>::name() const {
    return Localize(Remove == 0 ? "Layer - Add" : "Layer - Remove");
}

template <int Remove> const char* CommandLayerAddOrRemove<Remove>::icon() const {
    return Remove == 0 ? kIconAdd : kIconDelete;
}

// The stage's list, the scene node's parent and the layer's stage link have to agree, so Insert
// and Take both change all three. The checks come before the first write, so a false result leaves
// them as they were.
template <int Remove> bool CommandLayerAddOrRemove<Remove>::Insert() {
    if (mStage == nullptr || !this->mHeld.IsAlive() || IsDestroyed(mStage)) return false;
    InsertAtHint(mStage->layers, mLayer, mIndex);
    mLayer->RestoreAuthorVisibility();
    mLayer->state &= ~Statable::kRemovalQueued;
    // A layer without a node still gets its place in the list and its stage link.
    if (ItemNode* node = mLayer->node()) {
        node->setParent(mStage->node());
    }
    mLayer->stage = mStage;
    // Has to follow the list change, which shifts the layers behind the insertion point: inserting
    // at 1 into three layers moves the former 1 and 2 to 2 and 3.
    mStage->RenumberLayers();
    mStage->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

template <int Remove> bool CommandLayerAddOrRemove<Remove>::Take() {
    if (mStage == nullptr || !this->mHeld.IsAlive() || IsDestroyed(mStage)) return false;
    // Uses the same mIndex as Insert, so that the next insertion can put the layer back at its old
    // place. The layer's own item list isn't touched.
    EraseWithHint(mStage->layers, mLayer, mIndex);
    mLayer->setHidden(true);
    mLayer->state &= ~Statable::kRemovalQueued;
    if (ItemNode* node = mLayer->node()) {
        node->setParent(nullptr);
    }
    mLayer->stage = nullptr;
    mStage->RenumberLayers();
    mStage->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

template class CommandLayerAddOrRemove<0>;
template class CommandLayerAddOrRemove<1>;

// --- Layer - Reorder ----------------------------------------------------------------------------

CommandLayerReorder::CommandLayerReorder(Stage* stage, Layer* layer, std::uint64_t oldIndex,
                                         std::uint64_t newIndex)
    : mStage(stage), mLayer(layer), mOldIndex(oldIndex), mNewIndex(newIndex) {}

const char* CommandLayerReorder::name() const { return Localize("Layer - Reorder"); }

const char* CommandLayerReorder::icon() const { return kIconReorder; }

bool CommandLayerReorder::Reorder(std::uint64_t from, std::uint64_t to) {
    if (mStage == nullptr || mLayer == nullptr || AnyDestroyed(mStage, mLayer)) return false;
    // When the list move fails, the layers are not renumbered and the stage isn't flagged.
    if (!MoveWithinList(mStage->layers, mLayer, ListPosition(from), ListPosition(to))) return false;
    mStage->RenumberLayers();
    mStage->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

// --- Layer - Merge ------------------------------------------------------------------------------

CommandLayerMerge::CommandLayerMerge(Project* project, Layer* target, Layer* source)
    : mProject(project), mTarget(target), mSource(source) {
    // Copies the pointers, not the items. A null layer leaves its copy empty, and CanRun later
    // refuses to run the command.
    if (target != nullptr) mTargetItems = target->items;
    if (source != nullptr) mSourceItems = source->items;
}

// Merging a layer with itself is refused because redo would list its items twice and then clear
// that same list. The copied lists hold plain pointers that redo and undo pass to AttachToLayer,
// so a single destroyed item blocks the whole command before anything is written.
bool CommandLayerMerge::CanRun() const {
    if (mTarget == nullptr || mSource == nullptr || mTarget == mSource ||
        AnyDestroyed(mTarget, mSource)) {
        return false;
    }
    auto destroyed = [](const Item* item) { return IsDestroyed(item); };
    return std::none_of(mTargetItems.begin(), mTargetItems.end(), destroyed) &&
           std::none_of(mSourceItems.begin(), mSourceItems.end(), destroyed);
}

const char* CommandLayerMerge::name() const { return Localize("Layer - Merge"); }

const char* CommandLayerMerge::icon() const { return kIconLayerMerge; }

bool CommandLayerMerge::redo() {
    if (!CanRun()) return false;
    // Builds on the copy and not on the live list, so repeated redos give the same result. This
    // expects both layers to hold what they held at construction; an item added since then isn't
    // in the copies.
    mTarget->items = mTargetItems;
    // With A B in the source and C D in the target, the target ends up as A B C D, each group
    // keeping its own order.
    mTarget->items.insert(mTarget->items.begin(), mSourceItems.begin(), mSourceItems.end());
    mSource->items.clear();
    for (Item* item : mTarget->items) {
        AttachToLayer(item, mTarget);
    }
    mTarget->pending |= ChangeFlag::kMembers;
    mSource->pending |= ChangeFlag::kMembers;
    return true;
}

// Assigning the copies replaces the merged list outright, so nothing has to be searched for or
// taken out one by one. Items that came from the source still have the target as their layer at
// this point, which the second attach loop corrects.
bool CommandLayerMerge::undo() {
    if (!CanRun()) return false;
    mTarget->items = mTargetItems;
    mSource->items = mSourceItems;
    for (Item* item : mTarget->items) {
        AttachToLayer(item, mTarget);
    }
    for (Item* item : mSource->items) {
        AttachToLayer(item, mSource);
    }
    mTarget->pending |= ChangeFlag::kMembers;
    mSource->pending |= ChangeFlag::kMembers;
    return true;
}

// --- Asset - Add / Remove -----------------------------------------------------------------------

template <int Remove>
CommandAssetAddOrRemove<Remove>::CommandAssetAddOrRemove(Project* project, Asset* asset,
                                                         std::uint64_t index)
    : CommandAddOrRemoveBase<Remove>(asset), mProject(project), mAsset(asset), mIndex(index) {}

template <int Remove> const char* CommandAssetAddOrRemove<Remove>::name() const {
    return Localize(Remove == 0 ? "Asset - Add" : "Asset - Remove");
}

template <int Remove> const char* CommandAssetAddOrRemove<Remove>::icon() const {
    return Remove == 0 ? kIconAddNew : kIconDelete;
}

// An asset hangs under no stage or layer, so only the project's list and the hidden state change.
// Unlike a layer, it is set visible outright.
template <int Remove> bool CommandAssetAddOrRemove<Remove>::Insert() {
    if (mProject == nullptr || !this->mHeld.IsAlive()) return false;
    InsertAtHint(mProject->assets, mAsset, mIndex);
    mAsset->setHidden(false);
    return true;
}

template <int Remove> bool CommandAssetAddOrRemove<Remove>::Take() {
    if (mProject == nullptr || !this->mHeld.IsAlive()) return false;
    // The index is shared with Insert, so removing an asset and bringing it back keeps its place
    // in the project's list.
    EraseWithHint(mProject->assets, mAsset, mIndex);
    mAsset->setHidden(true);
    return true;
}

// Both directions are instantiated here because the member definitions are in this source file.
template class CommandAssetAddOrRemove<0>;
template class CommandAssetAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
