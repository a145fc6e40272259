#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/**
 * "Graph Node - Link Joint" (Unlink = 0) and "Graph Node - Unlink Joint" (Unlink = 1): adds or
 * removes the joint between two graph nodes, in both directions. The weights are those the
 * joints had at construction (1 when absent); linking leaves an existing joint as it is.
 *
 * Redo links (`<0>`) or unlinks (`<1>`); undo gives both nodes back the joints they had at
 * construction, so undoing the link of a joint that existed already keeps it, and undoing the
 * unlink of a joint that did not exist adds none. Both nodes get 0x100.
 */
template <int Unlink> class CommandGraphNodeLinkOrUnlinkJoint : public CommandBase {
public:
    CommandGraphNodeLinkOrUnlinkJoint(GraphNodeItem* a, GraphNodeItem* b);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Unlink == 0 ? AddJoint() : RemoveJoint(); }
    bool undo() override { return Restore(); }
    bool isUndoable() const override { return true; }

private:
    bool AddJoint();
    bool RemoveJoint();
    bool Restore();

    GraphNodeItem* mA;       // not owned
    GraphNodeItem* mB;       // not owned
    float mWeightOfB = 1.0f; // B's weight in A's joints
    float mWeightOfA = 1.0f; // A's weight in B's joints
    bool mHadB = false;      // A's joints held B at construction
    bool mHadA = false;      // B's joints held A at construction
};

extern template class CommandGraphNodeLinkOrUnlinkJoint<0>;
extern template class CommandGraphNodeLinkOrUnlinkJoint<1>;

} // namespace Tarn::Studio::IntegrationUI
