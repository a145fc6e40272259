#pragma once

#include <cstdint>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class Layer;

/**
 * "Graph Node - Merge": merges node B into node A. Redo hides B and takes it out of its layer,
 * hands every edge of B to A (the edge moves to A's layer and its end that was B becomes A; an
 * edge joining A and B becomes a loop at A, and so does a loop at B, both of whose ends are
 * turned: no edge is left pointing at the merged-away node), links A to
 * B's geometry and B to none; an edge that lay in another layer than A moves to the end of A's
 * layer's list, so that every edge is listed by the layer it belongs to. Undo gives every edge
 * its B end and its layer and position back, puts B back at
 * its old position and restores both links. Both nodes get 0x200.
 *
 * The command remembers which end of each edge it changed. B stays in memory while the command
 * can bring it back; when the command is disposed with B still merged away, B is destroyed.
 */
class CommandGraphNodeMerge : public CommandBase {
public:
    CommandGraphNodeMerge(GraphNodeItem* a, GraphNodeItem* b);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    void dispose(CommandPool& pool) override;

    GraphEdgeItem* GetJoiningEdge() const { return mJoining; }

private:
    /// Every object the command touches still exists.
    bool CanRun() const;

    /// An edge of B, the layer it belonged to, and what redo changed: the ends turned from B
    /// into A, and whether the edge moved from its layer's list to A's layer's.
    struct ChangedEdge {
        enum End : std::uint8_t { kFrom = 0x1, kTo = 0x2 };
        GraphEdgeItem* edge;
        Layer* layer;
        std::uint8_t ends = 0;
        bool moved = false;
        std::uint64_t index = kUnknownIndex; // its position in its layer before the move
    };

    GraphNodeItem* mA; // not owned
    GraphNodeItem* mB; // not owned: the project owns it
    std::vector<GraphEdgeItem*> mEdgesA;
    std::vector<ChangedEdge> mEdgesB;  // the end is set by redo
    GraphEdgeItem* mJoining = nullptr; // not owned
    GeometryItem* mGeometryA;          // not owned
    GeometryItem* mGeometryB;          // not owned
    Layer* mLayerB;                    // not owned
    std::uint64_t mIndexB = kUnknownIndex;
    HeldObject mHeld;
    bool mOut = false;
};

} // namespace Tarn::Studio::IntegrationUI
