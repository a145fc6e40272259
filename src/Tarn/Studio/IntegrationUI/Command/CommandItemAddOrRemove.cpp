/*
 * Puts one item into a layer's list or takes it out; the template argument decides which of the
 * two redo does. Insert and Take mirror each other and share mIndex, the position hint that lets
 * an item come back where it was. Each changes the list first, then the item's state and layer
 * link, then the edge sets of a graph edge's end nodes. Dependents are told only after these
 * steps, so they don't see an item that is half in and half out.
 */
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Command/OrderedList.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

template <int Remove>
CommandItemAddOrRemove<Remove>::CommandItemAddOrRemove(Project* project, Layer* layer, Item* item,
                                                       std::uint64_t index)
    : CommandAddOrRemoveBase<Remove>(item), mProject(project), mLayer(layer), mItem(item),
      mIndex(index) {}

template <int Remove> const char* CommandItemAddOrRemove<Remove>::name() const {
    return Localize(Remove == 0 ? "Item - Add" : "Item - Remove");
}

template <int Remove> const char* CommandItemAddOrRemove<Remove>::icon() const {
    return Remove == 0 ? kIconAdd : kIconDelete;
}

template <int Remove> bool CommandItemAddOrRemove<Remove>::Insert() {
    if (mLayer == nullptr || !this->mHeld.IsAlive() || IsDestroyed(mLayer)) return false;
    InsertAtHint(mLayer->items, mItem, mIndex);
    // Sampled before visibility is restored, because the test further down needs the state from
    // before the insertion.
    const bool wasHidden = (mItem->state & Statable::kHidden) != 0;
    mItem->RestoreAuthorVisibility();
    mItem->state &= ~Statable::kRemovalQueued;
    AttachToLayer(mItem, mLayer);
    if (GraphEdgeItem* edge = mItem->asGraphEdgeItem()) {
        for (GraphNodeItem* end : {edge->from, edge->to}) {
            // A missing or dead end is skipped on its own, so the edge is still entered at the
            // other end. A loop visits the same node twice, which a set absorbs.
            if (end == nullptr || !ReferenceInfo::IsAlive(end)) continue;
            end->edges.insert(edge);
            end->pending |= ChangeFlag::kEdges;
        }
    }
    if (wasHidden) mItem->notifyDependents();
    mLayer->pending |= ChangeFlag::kMembers;
    return true;
}

template <int Remove> bool CommandItemAddOrRemove<Remove>::Take() {
    if (mLayer == nullptr || !this->mHeld.IsAlive() || IsDestroyed(mLayer)) return false;
    EraseWithHint(mLayer->items, mItem, mIndex);
    const bool wasVisible = (mItem->state & Statable::kHidden) == 0;
    mItem->setHidden(true);
    mItem->state &= ~Statable::kRemovalQueued;
    DetachFromLayer(mItem);
    mLayer->pending |= ChangeFlag::kMembers;
    if (GraphEdgeItem* edge = mItem->asGraphEdgeItem()) {
        for (GraphNodeItem* end : {edge->from, edge->to}) {
            if (end == nullptr || !ReferenceInfo::IsAlive(end)) continue;
            end->edges.erase(edge);
            end->pending |= ChangeFlag::kEdges;
        }
    }
    if (wasVisible) mItem->notifyDependents();
    mLayer->pending |= ChangeFlag::kMembers;
    return true;
}

// The header declares these two instantiations extern, so other translation units link against the
// code generated here.
template class CommandItemAddOrRemove<0>;
template class CommandItemAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
