#pragma once

#include <cstdint>

#include <math/vec3.h>

namespace Tarn::Plan {

class Object;

/**
 * Binds a point to another plan object so that the point follows it: by an offset from the
 * target's reference point (kind 1), to a vertex of a target shape (kind 2) or to a point on an
 * edge of a target shape (kind 3, edge index and parameter t). Kind 0 is unbound. The target is
 * not owned.
 */
struct SnapAnchor {
    enum : uint32_t { Unbound = 0, ByOffset = 1, ToVertex = 2, ToEdge = 3 };

    uint32_t kind = Unbound;
    Object* target = nullptr;
    filament::math::double3 offset{0.0}; ///< kind 1
    int32_t index = 0;                   ///< vertex (kind 2) or edge (kind 3)
    double t = 0.0;                      ///< kind 3

    /// Kind 1: offset = point - target's position. True.
    bool init(Object* object, const filament::math::double3& point);
    /// Kind 2 when the target is a shape and the index is one of its vertices.
    bool attachToVertex(Object* object, int32_t vertex);
    /// Kind 2 at the shape vertex nearest to the point (the first of equal ones).
    bool attachToNearestVertex(Object* object, const filament::math::double3& point);
    /// Kind 3 when the target is a shape and the index is below its edge count.
    bool attachToEdge(Object* object, int32_t edge, double parameter);
    /// Recomputes the binding within its kind from a new point; without a target nothing.
    void rebind(const filament::math::double3& point);
    /// The point the anchor stands for now, or the default when it cannot tell.
    filament::math::double3 resolve(const filament::math::double3& fallback) const;

    bool operator==(const SnapAnchor&) const = default;
};

/// Kind 3 at the nearest point of a target shape's edges (the first of equal distances); false
/// when the target is no shape or has no edges.
bool snapToShapeEdges(SnapAnchor& anchor, Object* target, const filament::math::double3& point);

} // namespace Tarn::Plan
