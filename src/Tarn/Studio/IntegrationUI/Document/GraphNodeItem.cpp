#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"

#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

GraphNodeItem::GraphNodeItem() : joints(16), edges(16) {
    itemType = kItemTypeGraphNode;
    state |= kPinnedToLayer;
    joints.max_load_factor(0.5f);
    edges.max_load_factor(0.5f);
}

GraphNodeItem::~GraphNodeItem() {
    // Like a point of interest, a node leaves its geometry's link set: the geometry must not
    // call a destroyed node when it goes away itself.
    if (geometry != nullptr && mOwner != nullptr) {
        mOwner->links.unlink(geometry, this, false);
    }
    delete mNode;
}

void GraphNodeItem::initialize() {
    if (mNode == nullptr) {
        mNode = new Plan::GraphNode();
        mNode->item = this;
    }
}

Plan::Object* GraphNodeItem::planObject() {
    return mNode;
}

void GraphNodeItem::SetGeometry(GeometryItem* target) {
    if (mOwner != nullptr && geometry != nullptr) {
        mOwner->links.unlink(geometry, this, false);
    }
    geometry = target;
    if (mOwner != nullptr && target != nullptr) {
        mOwner->links.link(target, this, false);
    }
    pending |= 0x400u;
}

} // namespace Tarn::Studio::IntegrationUI
