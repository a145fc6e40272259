/*
 * Turns a position and a direction into a flat seven-point arrow, appended to a shape as one
 * contour ring with its triangles and matched by a pick rectangle. build only derives the sideways
 * vector, and arrowPoints does the rest.
 */
#include "Tarn/Gizmo/GizmoHandle.h"

#include "Tarn/Core/PickGeometry.h"

namespace Tarn {

using namespace filament::math;

void GizmoHandle::build(Impl::FeatureD& shape, PickGeometry& pick, const double3& position,
                        const double3& direction) {
    // The side vector is not normalized: direction (3, 0, 4) gives (-4, 0, 3), so the arrow's
    // width grows with the direction's horizontal length.
    arrowPoints(shape, pick, position, double3(-direction.z, 0.0, direction.x), direction);
}

void GizmoHandle::arrowPoints(Impl::FeatureD& shape, PickGeometry& pick, const double3& position,
                              const double3& side, const double3& direction) {
    const double3 base = position + 0.4 * direction;
    const double3 points[7] = {
            base - 0.1 * side,
            base - 0.1 * side + 0.5 * direction,
            base - 0.2 * side + 0.5 * direction,
            base + direction,
            base + 0.2 * side + 0.5 * direction,
            base + 0.1 * side + 0.5 * direction,
            base + 0.1 * side,
    };
    Impl::FeatureSegment ring;
    // The ring starts where the last one ends; the resize below drops vertices stored past its
    // seven points.
    ring.offset =
            shape.segments.empty() ? 0 : shape.segments.back().offset + shape.segments.back().count;
    ring.count = 7;
    ring.kind = Impl::FeatureSegment::Contour;
    ring.parent = -1;
    shape.segments.push_back(ring);
    shape.flags |= Impl::FeatureD::KindPolygons;
    shape.vertices.resize(static_cast<std::size_t>(ring.offset) + 7);
    for (int i = 0; i < 7; ++i) shape.vertices[ring.offset + i] = points[i];
    // The shaft (0, 1, 5, 6) and the head (2, 3, 4); points 1 and 5 lie on the head's base.
    const std::uint32_t first = static_cast<std::uint32_t>(ring.offset);
    // Indices address the whole vertex array: at offset 7 the head becomes 9, 10, 11.
    for (std::uint32_t index : {0u, 1u, 6u, 1u, 5u, 6u, 2u, 3u, 4u})
        shape.indices.push_back(first + index);
    pick.addRectangle(base + 0.5 * direction, 0.2 * side, 0.5 * direction, 0);
}

} // namespace Tarn
