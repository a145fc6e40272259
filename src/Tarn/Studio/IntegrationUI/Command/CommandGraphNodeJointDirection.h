#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/**
 * The direction of the joint between two graph nodes, from the node's side: 0 the node to the
 * target only, 1 the target to the node only, 2 both ways. False when either node lacks the
 * other's entry (the direction is unknown then).
 */
bool GetJointDirection(const GraphNodeItem* node, const GraphNodeItem* target, int* direction);
/**
 * Writes a direction into both joint entries with the larger of their weights (-1 closes a way).
 * False, nothing written, when target is null or either entry is missing. No command, no flag.
 */
bool SetJointDirection(GraphNodeItem* node, GraphNodeItem* target, int direction);

/**
 * "Graph Node - Joint Direction": redo sets the direction (SetJointDirection), undo gives both
 * entries back the weights they had; both nodes get the joints change flag (0x100) and record a
 * content change.
 */
class CommandGraphNodeJointDirection : public CommandBase {
public:
    CommandGraphNodeJointDirection(GraphNodeItem* node, GraphNodeItem* target, int direction);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mNode}; }

private:
    bool Restore();

    GraphNodeItem* mNode;   // not owned
    GraphNodeItem* mTarget; // not owned
    int mDirection;
    float mNodeToTarget = -1.0f; // the node's entry for the target before
    float mTargetToNode = -1.0f; // the target's entry for the node before
};

} // namespace Tarn::Studio::IntegrationUI
