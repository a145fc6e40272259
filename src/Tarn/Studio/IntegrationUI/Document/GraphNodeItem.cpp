#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"

#include "Tarn/Plan/GraphNode.h"

namespace Tarn::Studio::IntegrationUI {

GraphNodeItem::GraphNodeItem() {
    itemType = kItemTypeGraphNode;
    state |= kPinnedToLayer;
}

GraphNodeItem::~GraphNodeItem() {
    // Like a point of interest, a node leaves its geometry's link set: the geometry must not
    // call a destroyed node when it goes away itself.
    unlinkGeometry(geometry);
    delete mNode;
}

void GraphNodeItem::initialize() { createPlanObject(mNode); }

Plan::Object* GraphNodeItem::planObject() { return mNode; }

void GraphNodeItem::SetGeometry(GeometryItem* target) { relinkGeometry(geometry, target); }

} // namespace Tarn::Studio::IntegrationUI
