// Item - Move, Reorder, Translate and Transform.

#include "Tarn/Studio/IntegrationUI/Command/CommandItemMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"

#include <algorithm>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Command/OrderedList.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

// --- Item - Move --------------------------------------------------------------------------------

CommandItemMove::CommandItemMove(Project* project, Item* item, Layer* target, std::uint64_t index)
    : mProject(project), mItem(item), mSource(item != nullptr ? item->GetParent() : nullptr),
      mSourceIndex(kUnknownIndex), mTarget(target), mTargetIndex(index) {
    // Looked up now, while the item is still in its source list, because redo takes it out. An
    // item that isn't listed there leaves mSourceIndex at kUnknownIndex.
    if (mSource != nullptr) {
        auto& items = mSource->items;
        auto found = std::find(items.begin(), items.end(), item);
        if (found != items.end()) {
            mSourceIndex = static_cast<std::uint64_t>(found - items.begin());
        }
    }
    // With four items in the target, a requested index of 9 is stored as 4, which appends. The
    // count still includes the item itself when the source and target are the same layer.
    if (mTarget != nullptr) {
        mTargetIndex = std::min<std::uint64_t>(index, mTarget->items.size());
    }
}

const char* CommandItemMove::name() const { return Localize("Item - Move"); }

const char* CommandItemMove::icon() const { return kIconMove; }

bool CommandItemMove::redo() { return Move(mSource, mTarget, mTargetIndex); }

// Swaps the two layers and uses the source position. The index counts places in the list after the
// removal: moving B from 1 to 3 in A B C D leaves A C D and then gives A C D B; undo takes B out
// again and inserts it at 1, which restores A B C D.
bool CommandItemMove::undo() { return Move(mTarget, mSource, mSourceIndex); }

bool CommandItemMove::Move(Layer* from, Layer* to, std::uint64_t index) {
    if (from == nullptr || to == nullptr || mItem == nullptr || AnyDestroyed(mItem, from, to)) {
        return false;
    }
    // Lowered to the target's length at insertion: within one layer the list is one shorter
    // then than before the removal.
    if (!MoveBetweenLists(from->items, to->items, mItem, ListPosition(index))) {
        // Leaving here keeps the layer link and both change flags untouched, so they change only
        // along with the lists.
        return false;
    }
    AttachToLayer(mItem, to);
    from->pending |= ChangeFlag::kMembers;
    to->pending |= ChangeFlag::kMembers;
    return true;
}

// --- Item - Reorder -----------------------------------------------------------------------------

CommandItemReorder::CommandItemReorder(Project* project, Layer* layer, Item* item,
                                       std::uint64_t oldIndex, std::uint64_t newIndex)
    : mProject(project), mLayer(layer), mItem(item), mOldIndex(oldIndex), mNewIndex(newIndex) {}

const char* CommandItemReorder::name() const { return Localize("Item - Reorder"); }

const char* CommandItemReorder::icon() const { return kIconMove; }

bool CommandItemReorder::redo() { return Reorder(mOldIndex, mNewIndex); }

// The same move with the positions exchanged. Redo from 1 to 3 turns A B C D into A C D B, and
// undo from 3 to 1 turns it back.
bool CommandItemReorder::undo() { return Reorder(mNewIndex, mOldIndex); }

// The item stays in the same layer, so no attach step is needed, unlike in Move.
bool CommandItemReorder::Reorder(std::uint64_t from, std::uint64_t to) {
    if (mLayer == nullptr || mItem == nullptr || AnyDestroyed(mLayer, mItem)) {
        return false;
    }
    return MoveWithinList(mLayer->items, mItem, ListPosition(from), ListPosition(to));
}

// --- Item - Translate ---------------------------------------------------------------------------

CommandItemTranslate::CommandItemTranslate(Item* item, const float3& offset)
    : mItem(item), mOffset(offset) {}

const char* CommandItemTranslate::name() const { return Localize("Item - Translate"); }

const char* CommandItemTranslate::icon() const { return kIconTranslate; }

// The offset is relative to where the item stands, so redo and undo have to alternate; two redos
// in a row would shift the item twice.
bool CommandItemTranslate::redo() {
    if (mItem == nullptr || IsDestroyed(mItem)) return false;
    mItem->translate(double3(mOffset));
    return true;
}

bool CommandItemTranslate::undo() {
    if (mItem == nullptr || IsDestroyed(mItem)) return false;
    // Moves back by the negated offset instead of restoring a stored position.
    mItem->translate(double3(-mOffset));
    return true;
}

// Only adds up the stored offsets and doesn't move the item. Offsets of (1, 0, 0) and (2, 0, 0)
// become (3, 0, 0), which a single undo takes back. Offsets that cancel out leave zero, and
// changesNothing then returns true. A command for another item is refused and this one stays as it
// was.
bool CommandItemTranslate::merge(CommandBase* newer) {
    auto* other = SameKind<CommandItemTranslate>(newer);
    if (other == nullptr || other->mItem != mItem) {
        return false;
    }
    mOffset += other->mOffset;
    return true;
}

// --- Item - Transform ---------------------------------------------------------------------------

CommandItemTransform::CommandItemTransform(Item* item, const mat4& before, const mat4& after)
    : mItem(item), mBefore(before), mAfter(after) {}

const char* CommandItemTransform::name() const { return Localize("Item - Transform"); }

const char* CommandItemTransform::icon() const { return kIconTransform; }

// Sets a complete matrix, so unlike a translate it gives the same result however often it runs.
bool CommandItemTransform::redo() {
    if (mItem == nullptr || IsDestroyed(mItem)) return false;
    mItem->setTransform(mAfter);
    return true;
}

bool CommandItemTransform::undo() {
    if (mItem == nullptr || IsDestroyed(mItem)) return false;
    mItem->setTransform(mBefore);
    return true;
}

bool CommandItemTransform::merge(CommandBase* newer) {
    auto* other = SameKind<CommandItemTransform>(newer);
    if (other == nullptr || other->mItem != mItem) {
        return false;
    }
    // The newer command's own matrix before is dropped, since it is only a step within the
    // session. A change from M0 to M1 merged with one from M1 to M2 becomes M0 to M2, and one undo
    // returns to M0.
    mAfter = other->mAfter;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
