#pragma once

#include <math/vec2.h>

#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Plan {
class GraphEdge;
}

namespace Tarn::Studio::IntegrationUI {

/// An edge of the walkable route graph between two graph nodes, pinned to its layer.
class GraphEdgeItem : public ItemPlannable {
public:
    GraphEdgeItem();
    ~GraphEdgeItem() override;

    TARN_DOCUMENT_TYPE(GraphEdgeItem)
    TARN_DOCUMENT_KIND(GraphEdgeItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "GraphEdge"; }
    /// Creates the plan graph edge (both ends unset) owned by the item, when missing.
    void initialize() override;
    Plan::Object* planObject() override;
    using ItemPlannable::planObject;

    GraphNodeItem* from = nullptr; // not owned
    GraphNodeItem* to = nullptr;   // not owned
    /// False when hidden; true only when both ends are set, alive and active.
    bool isActive() const override;
    /// False when `isHidden`; true only when both ends are set, alive and visible.
    bool isVisible() const override;
    /// Both ends are set, alive and active (whatever the edge's own hidden state).
    bool HasBothEnds() const;
    /// The item's rule, and both ends belong to the document.
    bool isInDocument() const override;
    /**
     * Pending 0x10: connects the plan edge to the ends' plan nodes, enters this edge into the
     * ends' edge sets and sets the direction mark from the weights (0x100 when the second is
     * -1, else 0x200 when the first is -1, else 0x400).
     */
    void update() override;
    /// An end changed or went away: pending 0x10.
    void onLinkedObjectChanged(Identifiable* other) override;
    void onLinkedObjectRemoved(Identifiable* other) override;
    /// Whether the object is one of the two ends.
    bool Connects(const Identifiable* object) const;
    Plan::GraphEdge* GetPlanEdge() const { return mEdge; }

    filament::math::float2 weights{1.0f, 1.0f};

private:
    Plan::GraphEdge* mEdge = nullptr; // owned
};

class GraphEdgeItemTypeFactory final
    : public KindTypeFactory<GraphEdgeItemTypeFactory, GraphEdgeItem> {
public:
    static constexpr const char* kName = "GraphEdgeItem";
};

} // namespace Tarn::Studio::IntegrationUI
