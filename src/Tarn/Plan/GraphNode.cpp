/*
 * Keeps a graph node's single position current: moves, transforms and elevation changes write the
 * point and notify through the base class, while an update replaces it with what the anchor
 * resolves from it.
 */
#include "Tarn/Plan/GraphNode.h"

namespace Tarn::Plan {

using filament::math::double3;

GraphNode::GraphNode() : Object(KindGraphNode) {}

GraphNode::~GraphNode() = default;

GraphNode& GraphNode::operator=(const GraphNode& other) {
    // Anchor, elevation, flags and item stay the target's own.
    box = other.box;
    point = other.point;
    notifyChanged();
    return *this;
}

void GraphNode::copyFrom(const Object& other) {
    if (const GraphNode* node = other.asGraphNode()) {
        *this = *node;
    }
}

void GraphNode::translate(const double3& offset) {
    point += offset;
    notifyChanged();
}

void GraphNode::transformVertices(const VertexCallback& callback) {
    // The callback receives the point by reference and may move it, so the change is reported
    // afterwards.
    callback(point, 0);
    notifyChanged();
}

void GraphNode::transform(const mat4& matrix) {
    point = TransformPoint(matrix, point);
    notifyChanged();
}

bool GraphNode::setElevation(double value) {
    if (!Object::setElevation(value)) {
        return false;
    }
    point.y = value;
    return true;
}

Box GraphNode::bounds() const { return Box{point, double3(0.0)}; }

void GraphNode::reset() {
    Object::reset();
    point = double3(0.0);
    anchor = SnapAnchor{};
}

void GraphNode::update() { point = anchor.resolve(point); }

} // namespace Tarn::Plan
