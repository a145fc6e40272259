#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Core/LazyTable.h"
#include "Tarn/Core/LazyTableGrowth.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Plan {
class GraphNode;
}

namespace Tarn::Studio::IntegrationUI {

/// A node of the walkable route graph, pinned to its layer.
class GraphNodeItem : public ItemPlannable {
public:
    GraphNodeItem();
    /// Leaves the link table entry of its geometry (silently), then deletes its plan node.
    ~GraphNodeItem() override;

    TARN_DOCUMENT_TYPE(GraphNodeItem)
    TARN_DOCUMENT_KIND(GraphNodeItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "GraphNode"; }
    /// Creates the plan graph node owned by the item, when missing.
    void initialize() override;
    Plan::Object* planObject() override;
    using ItemPlannable::planObject;

    /// Moves the link: unlinks the old geometry, stores and links the new one, pending 0x400.
    void SetGeometry(GeometryItem* geometry);

    /**
     * True when the node is not active, an appendix has an issue, no edge ends here, or it has
     * a transit type but no joints or no live, visible linked geometry.
     */
    bool hasIssue() const override;
    /**
     * Pending 0x40 (or the general 0x10): the plan node's transit mark follows `transitType`;
     * 0x400: the plan node snaps onto the nearest edge of the linked geometry's shape while
     * that geometry is alive and active, else it is freed. 0x100 and 0x200 stay for others.
     */
    void update() override;
    /// The linked geometry (pending 0x400), an edge of this node (0x200) or a joint (0x100)
    /// changed.
    void onLinkedObjectChanged(Identifiable* other) override;
    /// The linked geometry is unlinked and forgotten (0x400); a gone edge or joint is taken out
    /// (0x200, 0x100).
    void onLinkedObjectRemoved(Identifiable* other) override;
    Plan::GraphNode* GetPlanNode() const { return mNode; }

    /// Joints and edges take memory only once they hold something (most nodes have no joint):
    /// each table is a null pointer until its first entry, and is made half full at most.
    using Joints = LazyTable<
            tsl::robin_map<GraphNodeItem*, float, AddressHash, std::equal_to<GraphNodeItem*>,
                           std::allocator<std::pair<GraphNodeItem*, float>>, false,
                           LazyTableGrowth<16>>,
            50>;
    using Edges =
            LazyTable<tsl::robin_set<GraphEdgeItem*, AddressHash, std::equal_to<GraphEdgeItem*>,
                                     std::allocator<GraphEdgeItem*>, false, LazyTableGrowth<16>>,
                      50>;

    float weight = 1.0f;
    std::int32_t transitType = 0;
    std::int32_t transitConstraintType = 3;
    Joints joints;
    GeometryItem* geometry = nullptr; // not owned
    Edges edges;

private:
    Plan::GraphNode* mNode = nullptr; // owned
};

class GraphNodeItemTypeFactory final
    : public KindTypeFactory<GraphNodeItemTypeFactory, GraphNodeItem> {
public:
    static constexpr const char* kName = "GraphNodeItem";
};

} // namespace Tarn::Studio::IntegrationUI
