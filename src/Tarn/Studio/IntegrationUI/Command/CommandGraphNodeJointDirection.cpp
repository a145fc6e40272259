/*
 * Reads and changes which ways the joint between two graph nodes is open. Each node keeps its own
 * weight for the other, and -1 closes the way that entry stands for. The command records both
 * weights at construction; redo goes through SetJointDirection and undo writes the recorded
 * weights back, and either marks both nodes only after the write has succeeded.
 */
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeJointDirection.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/Command/Localize.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Points into the joint map itself, so the result holds only until that map is modified; null when
// there is no entry.
float* Entry(GraphNodeItem* from, GraphNodeItem* to) {
    auto it = from->joints.find(to);
    return it != from->joints.end() ? &it.value() : nullptr;
}

void MarkJoints(GraphNodeItem* a, GraphNodeItem* b) {
    for (GraphNodeItem* node : {a, b}) {
        node->pending |= ChangeFlag::kLayersOrJoints;
        node->MarkChanged();
    }
}

} // namespace

bool GetJointDirection(const GraphNodeItem* node, const GraphNodeItem* target, int* direction) {
    if (node == nullptr || target == nullptr) return false;
    auto toTarget = node->joints.find(const_cast<GraphNodeItem*>(target));
    auto toNode = target->joints.find(const_cast<GraphNodeItem*>(node));
    if (toTarget == node->joints.end() || toNode == target->joints.end()) return false;
    // The target's entry is tested first, so two closed entries also read as 0.
    if (toNode->second == -1.0f) *direction = 0;
    else if (toTarget->second != -1.0f) *direction = 2;
    else *direction = 1;
    return true;
}

bool SetJointDirection(GraphNodeItem* node, GraphNodeItem* target, int direction) {
    if (node == nullptr || target == nullptr) return false;
    float* toTarget = Entry(node, target);
    float* toNode = Entry(target, node);
    if (toTarget == nullptr || toNode == nullptr) return false;
    // The closed way holds -1, so the maximum picks the open way's weight: from -1 and 2.5,
    // direction 2 gives 2.5 to both.
    const float weight = std::max(*toTarget, *toNode);
    *toTarget = direction == 1 ? -1.0f : weight;
    *toNode = direction == 0 ? -1.0f : weight;
    return true;
}

CommandGraphNodeJointDirection::CommandGraphNodeJointDirection(GraphNodeItem* node,
                                                               GraphNodeItem* target, int direction)
    : mNode(node), mTarget(target), mDirection(direction) {
    if (node != nullptr && target != nullptr) {
        if (const float* entry = Entry(node, target)) mNodeToTarget = *entry;
        if (const float* entry = Entry(target, node)) mTargetToNode = *entry;
    }
}

const char* CommandGraphNodeJointDirection::name() const {
    return Localize("Graph Node - Joint Direction");
}

const char* CommandGraphNodeJointDirection::icon() const { return kIconBothWays; }

bool CommandGraphNodeJointDirection::redo() {
    if (AnyDestroyed(mNode, mTarget)) return false;
    if (!SetJointDirection(mNode, mTarget, mDirection)) return false;
    MarkJoints(mNode, mTarget);
    return true;
}

bool CommandGraphNodeJointDirection::undo() {
    if (AnyDestroyed(mNode, mTarget)) return false;
    return Restore();
}

// Needed because the larger weight overwrites the smaller: 1 and 3 opened both ways become 3 and
// 3, and only the recorded values bring back the 1.
bool CommandGraphNodeJointDirection::Restore() {
    float* toTarget = Entry(mNode, mTarget);
    float* toNode = Entry(mTarget, mNode);
    if (toTarget == nullptr || toNode == nullptr) return false;
    *toTarget = mNodeToTarget;
    *toNode = mTargetToNode;
    MarkJoints(mNode, mTarget);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
