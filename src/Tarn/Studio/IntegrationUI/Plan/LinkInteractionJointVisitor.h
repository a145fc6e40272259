#pragma once

#include <vector>

#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionVisitor.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/**
 * Joints between route-graph nodes: offers the graph nodes of every Route layer whose transit
 * type is the primary selected node's (never 0, never a selected node) and toggles the joint
 * between each selected node and the tapped one, all in one history entry.
 */
class LinkInteractionJointVisitor : public LinkInteractionVisitor {
public:
    using LinkInteractionVisitor::LinkInteractionVisitor;

    bool visitItem(Item* item) override;
    bool visitLayer(Layer* layer) override;
    bool visitProject(Project* project) override;
    void apply() override;
    void draw() override;
    void reset() override { nodes.clear(); }

    std::vector<GraphNodeItem*> nodes;

private:
    GraphNodeItem* mPrimary = nullptr; // the selection's first graph node at the walk
};

/// The first selected object when it is a graph node, else null.
GraphNodeItem* SelectionFirstGraphNode(Project* project);

} // namespace Tarn::Studio::IntegrationUI
