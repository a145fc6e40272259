/*
 * Implements an edge whose geometry lives in its two end nodes: vertex access and translation go
 * through to them, and update derives the box from them. Copying creates nodes for ends that are
 * missing and marks them as owned, and releaseOwnedNodes later destroys just those.
 */
#include "Tarn/Plan/GraphEdge.h"

#include "Tarn/Plan/GraphNode.h"

namespace Tarn::Plan {

using filament::math::double3;

GraphEdge::GraphEdge() : Object(KindGraphEdge) {}

GraphEdge::GraphEdge(const GraphEdge& other) : Object(KindGraphEdge) { copyFrom(other); }

GraphEdge& GraphEdge::operator=(const GraphEdge& other) {
    if (this != &other) {
        copyFrom(other);
    }
    return *this;
}

GraphEdge::~GraphEdge() { releaseOwnedNodes(); }

void GraphEdge::releaseOwnedNodes() {
    if (flags & OwnsParts) {
        for (GraphNode* node : {from, to}) {
            // Ownership is marked per node as well, so an edge can own one end and merely borrow
            // the other.
            if (node && (node->flags & NodeOwnedByEdge)) {
                delete node;
            }
        }
        from = nullptr;
        to = nullptr;
        flags &= ~uint32_t(OwnsParts);
    }
}

void GraphEdge::copyFrom(const Object& other) {
    const GraphEdge* edge = other.asGraphEdge();
    if (!edge || edge == this) {
        return;
    }
    box = edge->box;
    for (auto [mine, theirs] : {std::pair{&from, edge->from}, std::pair{&to, edge->to}}) {
        // An end missing in the source leaves this edge's end as it is. An end already present is
        // overwritten in place, even when the node is borrowed.
        if (!theirs) {
            continue;
        }
        if (!*mine) {
            *mine = new GraphNode();
            (*mine)->flags |= NodeOwnedByEdge;
            flags |= OwnsParts;
        }
        (*mine)->copyFrom(*theirs);
    }
    notifyChanged();
}

void GraphEdge::translate(const double3& offset) {
    if (from) {
        from->translate(offset);
    }
    if (to) {
        to->translate(offset);
    }
    box.center += offset;
    notifyChanged();
}

double3& GraphEdge::vertex(int index) {
    GraphNode* node = index != 0 ? to : from;
    // With no node the caller gets the box centre itself, so a write through the reference moves
    // the box.
    return node ? node->point : box.center;
}

const double3& GraphEdge::vertex(int index) const {
    const GraphNode* node = index != 0 ? to : from;
    return node ? node->point : box.center;
}

std::pair<double3, double3> GraphEdge::edge(int) {
    return {from ? from->point : double3(0.0), to ? to->point : double3(0.0)};
}

bool GraphEdge::edgePoints(int, double3& a, double3& b) {
    a = from ? from->point : double3(0.0);
    b = to ? to->point : double3(0.0);
    return true;
}

bool GraphEdge::edgeIndices(int, int& i, int& j) {
    i = 0;
    j = 1;
    return false;
}

void GraphEdge::reset() {
    // Owned nodes go first, while the flags and pointers that identify them are still intact.
    releaseOwnedNodes();
    Object::reset();
    from = nullptr;
    to = nullptr;
}

void GraphEdge::update() {
    const double3 a = from ? from->point : double3(0.0);
    const double3 b = to ? to->point : double3(0.0);
    box.center = (a + b) * 0.5;
    // The absolute value keeps the extent non-negative whichever end is larger: (6,4,0) to (2,0,0)
    // gives centre (4,2,0) and half extent (2,2,0).
    box.halfExtent = abs(b - a) * 0.5;
}

} // namespace Tarn::Plan
