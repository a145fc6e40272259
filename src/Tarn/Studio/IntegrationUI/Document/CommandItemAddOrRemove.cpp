/*
 * Moves an item into or out of a layer's list and keeps everything tied to that membership in
 * step: hidden bit, parent, scene node and the edge sets of graph nodes. Add and Take mirror each
 * other, and redo and undo pick one of them by the template argument. They share mIndex, which
 * Take writes and Add reads, so an undone removal puts the item back where it was.
 */
#include "Tarn/Studio/IntegrationUI/Document/CommandItemAddOrRemove.h"

#include <algorithm>

#include "Tarn/Studio/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::uint32_t kPendingEdges = 0x200;

void Detach(Item& item) {
    if (ItemNode* node = item.node()) node->setParent(nullptr);
}

} // namespace

template <int Remove>
const char* CommandItemAddOrRemove<Remove>::name() const {
    return Localize(Remove == 0 ? "Item - Add" : "Item - Remove");
}

template <int Remove>
bool CommandItemAddOrRemove<Remove>::Add() {
    if (mLayer == nullptr || mItem == nullptr) return false;
    auto& items = mLayer->items;
    // An index of -1 or one past the end appends. An item taken from place 1 of three goes back to
    // place 1; one taken from the end (index 3, size now 3) is appended again.
    if (mIndex < 0 || static_cast<std::size_t>(mIndex) >= items.size()) {
        items.push_back(mItem);
    } else {
        items.insert(items.begin() + mIndex, mItem);
    }
    // Read before setHidden overwrites the bit; it decides below whether dependents are told.
    const bool wasHidden = (mItem->state & Statable::kHidden) != 0;
    mItem->setHidden(false);
    mItem->state &= ~Statable::kRemovalQueued;
    // Layers and stages keep their parent and node as they are; only other items are rehung.
    if (!mItem->isLayer() && !mItem->isStage()) {
        Detach(*mItem);
        mItem->SetParent(mLayer);
        if (ItemNode* node = mItem->node()) node->setParent(mLayer->node());
    }
    if (GraphEdgeItem* edge = mItem->asGraphEdgeItem()) {
        for (GraphNodeItem* end : {edge->from, edge->to}) {
            if (end == nullptr) continue;
            end->edges.insert(edge);
            end->pending |= kPendingEdges;
        }
    }
    if (wasHidden) mItem->notifyDependents();
    mLayer->pending |= Statable::kPendingRefresh;
    return true;
}

template <int Remove>
bool CommandItemAddOrRemove<Remove>::Take() {
    if (mLayer == nullptr || mItem == nullptr) return false;
    auto& items = mLayer->items;
    auto found = std::find(items.begin(), items.end(), mItem);
    // An item missing from the list leaves mIndex as it was, but is still hidden and detached.
    if (found != items.end()) {
        mIndex = static_cast<std::int32_t>(found - items.begin());
        items.erase(found);
    }
    const bool wasVisible = (mItem->state & Statable::kHidden) == 0;
    mItem->setHidden(true);
    mItem->state &= ~Statable::kRemovalQueued;
    if (!mItem->isLayer() && !mItem->isStage()) {
        Detach(*mItem);
        mItem->SetParent(nullptr);
    }
    if (GraphEdgeItem* edge = mItem->asGraphEdgeItem()) {
        for (GraphNodeItem* end : {edge->from, edge->to}) {
            if (end == nullptr) continue;
            end->edges.erase(edge);
            end->pending |= kPendingEdges;
        }
    }
    // Told last, once list, parent and edge sets already show the item as gone.
    if (wasVisible) mItem->notifyDependents();
    mLayer->pending |= Statable::kPendingRefresh;
    return true;
}

// The member definitions live in this source file, so both variants the header declares extern
// must be instantiated here.
template class CommandItemAddOrRemove<0>;
template class CommandItemAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
