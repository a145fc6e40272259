// Stage/StageGroup - Add, Remove, Move and Reorder; Ungroup.

#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupUngroup.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableReorder.h"

#include <algorithm>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Command/OrderedList.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

// --- Stage/StageGroup - Add / Remove ------------------------------------------------------------

template <int Remove>
CommandStageGroupableAddOrRemove<Remove>::CommandStageGroupableAddOrRemove(StageGroupable* node,
                                                                           StageGroup* parent)
    : CommandAddOrRemoveBase<Remove>(node), mNode(node), mParent(parent) {}

template <int Remove> const char* CommandStageGroupableAddOrRemove<Remove>::name() const {
    return Localize(Remove == 0 ? "Stage/StageGroup - Add" : "Stage/StageGroup - Remove");
}

template <int Remove> const char* CommandStageGroupableAddOrRemove<Remove>::icon() const {
    return Remove == 0 ? kIconAddNew : kIconDelete;
}

// The checks come before the first change, so a false return leaves the parent and the node as
// they were. A node equal to its parent is refused because the group would then list itself as its
// own child.
template <int Remove> bool CommandStageGroupableAddOrRemove<Remove>::Insert() {
    if (mParent == nullptr || !this->mHeld.IsAlive() || mNode == mParent || IsDestroyed(mParent)) {
        return false;
    }
    // Insert and Take share mIndex. It starts as kUnknownIndex, which appends, and a known value
    // puts the node back at its remembered place among its siblings.
    InsertAtHint(mParent->children, mNode, mIndex);
    mNode->RestoreAuthorVisibility();
    // RemoveObject sets this bit for a removal that waits in the queue and refuses objects that
    // carry it. It has to go when the node comes back, or the node could not be removed a second
    // time.
    mNode->state &= ~Statable::kRemovalQueued;
    ReparentGroupable(mNode, mParent);
    mParent->pending |= ChangeFlag::kMembers;
    return true;
}

// Mirror of Insert: the list entry goes first, then the node is hidden and loses its group link
// and its scene parent.
template <int Remove> bool CommandStageGroupableAddOrRemove<Remove>::Take() {
    if (mParent == nullptr || !this->mHeld.IsAlive() || IsDestroyed(mParent)) return false;
    EraseWithHint(mParent->children, mNode, mIndex);
    // Hiding the node here and clearing its stageGroup below belong together: IsOutOfDocument
    // reports a groupable as out only when both hold.
    mNode->setHidden(true);
    mNode->state &= ~Statable::kRemovalQueued;
    ReparentGroupable(mNode, nullptr);
    mParent->pending |= ChangeFlag::kMembers;
    return true;
}

// The header declares both instantiations extern, so they have to be emitted here, where the
// member bodies are visible. Without these lines other translation units would not link.
template class CommandStageGroupableAddOrRemove<0>;
template class CommandStageGroupableAddOrRemove<1>;

// --- Stage/StageGroup - Move --------------------------------------------------------------------

CommandStageGroupableMove::CommandStageGroupableMove(StageGroupable* node, StageGroup* oldParent,
                                                     std::uint64_t oldIndex, StageGroup* newParent,
                                                     std::uint64_t newIndex)
    : mNode(node), mOldParent(oldParent), mOldIndex(oldIndex), mNewParent(newParent),
      mNewIndex(newIndex) {}

const char* CommandStageGroupableMove::name() const { return Localize("Stage/StageGroup - Move"); }

const char* CommandStageGroupableMove::icon() const { return kIconMove; }

// Redo passes the old parent first and undo passes the new one first, so this one routine serves
// both directions. The node may not be its own target, and the objects are checked for destruction
// before their lists are read.
bool CommandStageGroupableMove::Move(StageGroup* from, StageGroup* to, std::uint64_t index) {
    if (from == nullptr || to == nullptr || mNode == nullptr || mNode == to ||
        AnyDestroyed(from, to, mNode)) {
        return false;
    }
    // Lowered to the target's length at insertion (see CommandItemMove).
    if (!MoveBetweenLists(from->children, to->children, mNode, ListPosition(index))) return false;
    // MoveBetweenLists changes only the two child lists, so the group link and the scene node have
    // to follow separately. When both groups are the same one this sets the same parent again, and
    // the flag below is simply set twice.
    ReparentGroupable(mNode, to);
    from->pending |= ChangeFlag::kMembers;
    to->pending |= ChangeFlag::kMembers;
    return true;
}

// --- Stage/StageGroup - Reorder -----------------------------------------------------------------

CommandStageGroupableReorder::CommandStageGroupableReorder(StageGroupable* node,
                                                           std::uint64_t oldIndex,
                                                           std::uint64_t newIndex)
    : mParent(node != nullptr ? node->stageGroup : nullptr), mNode(node), mOldIndex(oldIndex),
      mNewIndex(newIndex) {}

const char* CommandStageGroupableReorder::name() const {
    return Localize("Stage/StageGroup - Reorder");
}

const char* CommandStageGroupableReorder::icon() const { return kIconReorder; }

// Undo calls this with the positions swapped. With children A B C D, moving A from 0 to 2 gives B
// C A D, and moving it from 2 to 0 restores A B C D.
bool CommandStageGroupableReorder::Reorder(std::uint64_t from, std::uint64_t to) {
    if (mParent == nullptr || mNode == nullptr || AnyDestroyed(mParent, mNode)) return false;
    if (!MoveWithinList(mParent->children, mNode, ListPosition(from), ListPosition(to)))
        return false;
    // The node keeps its parent here, so there is no re-parenting; just the order changed, and the
    // flag reports that.
    mParent->pending |= ChangeFlag::kMembers;
    return true;
}

// --- Ungroup ------------------------------------------------------------------------------------

CommandStageGroupUngroup::CommandStageGroupUngroup(StageGroup* group)
    : mGroup(group), mParent(group != nullptr ? group->stageGroup : nullptr), mHeld(group) {
    // With a null group mParent stays null too, so CanRun later refuses both redo and undo.
    if (group == nullptr) return;
    // Redo and undo both work from this copy and not from the group's live list, which redo
    // empties.
    mChildren = group->children;
    if (mParent != nullptr) {
        auto& siblings = mParent->children;
        auto found = std::find(siblings.begin(), siblings.end(), group);
        // If the parent does not list the group, mIndex stays kUnknownIndex and undo appends the
        // group.
        if (found != siblings.end()) {
            mIndex = static_cast<std::uint64_t>(found - siblings.begin());
        }
    }
}

const char* CommandStageGroupUngroup::name() const { return Localize("Ungroup"); }

const char* CommandStageGroupUngroup::icon() const { return kIconMove; }

// A group without a parent cannot be dissolved, since its children would have nowhere to go. One
// destroyed child blocks the whole command, so neither direction stops halfway through the
// children.
bool CommandStageGroupUngroup::CanRun() const {
    if (mParent == nullptr || !mHeld.IsAlive() || IsDestroyed(mParent)) return false;
    return std::none_of(mChildren.begin(), mChildren.end(),
                        [](const StageGroupable* child) { return IsDestroyed(child); });
}

void CommandStageGroupUngroup::dispose(CommandPool& pool) {
    ReleaseHeldOnDispose(*this, mHeld, mOut);
    CommandBase::dispose(pool);
}

// With parent children A G B and group G holding x y, redo leaves A B x y in the parent, and undo
// restores A G B with x y back in G.
bool CommandStageGroupUngroup::redo() {
    if (!CanRun()) return false;
    EraseWithHint(mParent->children, static_cast<StageGroupable*>(mGroup), mIndex);
    for (StageGroupable* child : mChildren) {
        ReparentGroupable(child, mParent);
    }
    // The children now belong to the parent. Emptying the group's list keeps them from being
    // listed in two places at once.
    mGroup->children.clear();
    mParent->children.insert(mParent->children.end(), mChildren.begin(), mChildren.end());
    mGroup->setHidden(true);
    mGroup->state &= ~Statable::kRemovalQueued;
    ReparentGroupable(mGroup, nullptr);
    mParent->pending |= ChangeFlag::kMembers;
    mGroup->pending |= ChangeFlag::kMembers;
    return true;
}

// The children are searched for one by one instead of being cut off the tail, so siblings that
// were appended later stay. A child the parent no longer lists is skipped in the search but still
// returns to the group.
bool CommandStageGroupUngroup::undo() {
    if (!CanRun()) return false;
    auto& siblings = mParent->children;
    for (StageGroupable* child : mChildren) {
        auto found = std::find(siblings.begin(), siblings.end(), child);
        if (found != siblings.end()) siblings.erase(found);
    }
    mGroup->children = mChildren;
    for (StageGroupable* child : mChildren) {
        ReparentGroupable(child, mGroup);
    }
    // The group goes in after its children have left, so mIndex counts the same siblings as it did
    // at construction. In the A G B example the list is A B at this point, and index 1 puts G
    // between them.
    InsertAtHint(siblings, static_cast<StageGroupable*>(mGroup), mIndex);
    mGroup->RestoreAuthorVisibility();
    mGroup->state &= ~Statable::kRemovalQueued;
    ReparentGroupable(mGroup, mParent);
    mParent->pending |= ChangeFlag::kMembers;
    mGroup->pending |= ChangeFlag::kMembers;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
