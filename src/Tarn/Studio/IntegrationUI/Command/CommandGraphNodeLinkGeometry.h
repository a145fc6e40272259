#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class GraphNodeItem;

/**
 * "Graph Node - Link Geometry" (or "Graph Node - Unlink Geometry" when the new geometry is
 * none): links a graph node to a geometry item (redo: the new one, undo: the old one), keeping
 * the project's link table in step. The node gets 0x400 in every case.
 */
class CommandGraphNodeLinkGeometry : public CommandBase {
public:
    CommandGraphNodeLinkGeometry(GraphNodeItem* node, GeometryItem* oldGeometry,
                                 GeometryItem* newGeometry);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

private:
    GraphNodeItem* mNode;       // not owned
    GeometryItem* mOldGeometry; // not owned
    GeometryItem* mNewGeometry; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
