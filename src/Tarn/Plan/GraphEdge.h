#pragma once

#include "Tarn/Plan/Object.h"

namespace Tarn::Plan {

/**
 * An edge of the route graph between two plan nodes. Its vertices 0 and 1 are the positions of
 * the from-node and the to-node. With `OwnsParts` set it destroys those of its nodes that carry
 * `NodeOwnedByEdge`; otherwise the nodes belong to their own items.
 */
class GraphEdge : public Object {
public:
    GraphNode* from = nullptr;
    GraphNode* to = nullptr;

    GraphEdge();
    /// A copy with nodes of its own that copy the other edge's nodes.
    GraphEdge(const GraphEdge& other);
    /// `copyFrom`.
    GraphEdge& operator=(const GraphEdge& other);
    ~GraphEdge() override;

    /// Copies the box; creates a node of its own where it has none and the other edge has one,
    /// then copies the other edge's nodes into its nodes.
    void copyFrom(const Object& other) override;
    /// Translates both nodes and the box centre.
    void translate(const double3& offset) override;
    double3& vertex(int index) override;
    const double3& vertex(int index) const override;
    std::pair<double3, double3> edge(int index) override;
    /// The two node positions whatever the index (zero for a missing node); always true.
    bool edgePoints(int index, double3& a, double3& b) override;
    /// Writes 0 and 1 and returns false: the edge has no vertices of its own.
    bool edgeIndices(int index, int& i, int& j) override;
    /// Releases nodes it owns, then forgets both nodes.
    int pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                   int end) override;
    int pickEdge(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    int pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    bool intersectsRect(const double3& corner0, const double3& corner1,
                        const mat4& matrix) override;
    bool intersectsFrustum(const double4* planes) override;
    void reset() override;
    /// The box between the two node positions.
    void update() override;
    GraphEdge* asGraphEdge() override { return this; }

private:
    void releaseOwnedNodes();
};

static_assert(sizeof(GraphEdge) <= ObjectSlotSize, "a graph edge must fit a working-copy slot");

} // namespace Tarn::Plan
