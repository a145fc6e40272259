#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"

#include "Tarn/Plan/GraphEdge.h"

namespace Tarn::Studio::IntegrationUI {

GraphEdgeItem::GraphEdgeItem() {
    itemType = kItemTypeGraphEdge;
    state |= kPinnedToLayer;
}

GraphEdgeItem::~GraphEdgeItem() {
    if (mEdge != nullptr) {
        // The end nodes belong to their own items, which may be gone already.
        mEdge->from = nullptr;
        mEdge->to = nullptr;
        delete mEdge;
    }
}

void GraphEdgeItem::initialize() { createPlanObject(mEdge); }

Plan::Object* GraphEdgeItem::planObject() { return mEdge; }

} // namespace Tarn::Studio::IntegrationUI
