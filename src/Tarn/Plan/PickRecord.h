#pragma once

#include <cstdint>

namespace Tarn::Plan {

class Object;
class Shape;
class Label;
class GraphNode;
class GraphEdge;

/**
 * What a pick channel points at: a plan object (not owned) with its downcasts, the vertex, edge
 * and body index picked (-1 when not), and the channel's flag bit that marks the object.
 */
struct PickRecord {
    Object* object = nullptr;
    Shape* shape = nullptr;
    Label* label = nullptr;
    GraphNode* node = nullptr;
    GraphEdge* edge = nullptr;
    int32_t vertexIndex = -1;
    int32_t edgeIndex = -1;
    int32_t bodyIndex = -1;
    uint32_t bit = 0;

    /// Whether any of the three indices is 0 or more.
    bool hasHit() const { return vertexIndex >= 0 || edgeIndex >= 0 || bodyIndex >= 0; }

    /// With an object: sets the bit in its flags and refreshes the downcasts. Without one: clears
    /// the downcasts and the indices.
    void apply();
    /// Removes the bit from the object (when there is one), then forgets object, downcasts and
    /// indices; the bit stays.
    void clear();
};

} // namespace Tarn::Plan
