/*
 * Declares a plan object made of one point, which serves as its reference position and as its
 * vertex for any index. Edits go to that point directly; the anchor takes effect only when update
 * runs. Because vertex hands out a mutable reference, code that writes through it has to report
 * the change itself.
 */
#pragma once

#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/SnapAnchor.h"

namespace Tarn::Plan {

/// A node of the route graph in the plan; an anchored node returns to its anchor at `update`.
class GraphNode : public Object {
public:
    double3 point{0.0}; ///< the position
    SnapAnchor anchor;

    GraphNode();
    // Unlike assignment, this also takes over anchor, elevation, flags and item; the index slot
    // still starts at 0, since copying an IndexSlot leaves its value out.
    GraphNode(const GraphNode& other) = default;
    /// Copies box and position.
    GraphNode& operator=(const GraphNode& other);
    ~GraphNode() override;

    void copyFrom(const Object& other) override;
    void translate(const double3& offset) override;
    void transformVertices(const VertexCallback& callback) override;
    void transform(const mat4& matrix) override;
    bool setElevation(double value) override;
    const double3& position() override { return point; }
    double3& vertex(int) override { return point; }
    const double3& vertex(int) const override { return point; }
    int pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                   int end) override;
    int pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    bool intersectsRect(const double3& corner0, const double3& corner1,
                        const mat4& matrix) override;
    bool intersectsFrustum(const double4* planes) override;
    Box bounds() const override;
    void reset() override;
    void update() override;
    GraphNode* asGraphNode() override { return this; }
};

static_assert(sizeof(GraphNode) <= ObjectSlotSize, "a graph node must fit a working-copy slot");

} // namespace Tarn::Plan
