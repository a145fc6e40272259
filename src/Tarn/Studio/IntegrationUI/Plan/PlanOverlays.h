#pragma once

namespace Tarn {
class DrawList;
namespace Plan {
class GraphNode;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;
class Layer;
class PlanDelegator;
class PlanRenderer;

/// A joint between two graph nodes with the weight of each direction (above 0: usable).
struct JointRecord {
    GraphNodeItem* a = nullptr;
    GraphNodeItem* b = nullptr;
    float weightAB = 0.0f;
    float weightBA = 0.0f;
};

/// The joint between two graph-node items when each lists the other; false otherwise.
bool FindJoint(GraphNodeItem* a, GraphNodeItem* b, JointRecord& out);

/**
 * Pushes a layer's colours (point, point border, line and fill: the layer colour brightened by
 * `amount`) onto the draw list, with the text decorations (slots 14, 20 and 21) kept for the
 * current stage and faded for others, whose colour alpha is also scaled by `offStageAlpha` (the
 * preference "plan.stage.off.alpha"). Always 7 entries, for the caller's pop.
 */
int PushLayerColorStyle(DrawList& list, const Layer* layer, float amount, float offStageAlpha);

/**
 * A joint drawn between two graph nodes of the renderer's view: one line per usable direction,
 * 24 pixels short of each node, with a direction marker at its far end; the two lines of a
 * two-way joint 8 pixels apart. Nothing for dead or hidden nodes or nodes closer than 24 pixels.
 */
void DrawJointLink(PlanRenderer& renderer, const JointRecord& joint);

/// A selected graph node, and while it is dragged alone a dashed trail from where it started.
void DrawSelectedGraphNode(PlanRenderer& renderer, PlanDelegator& delegator, Plan::GraphNode& node);

} // namespace Tarn::Studio::IntegrationUI
