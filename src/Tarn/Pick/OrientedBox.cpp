/*
 * Keeps a box as a centre and half axes, converts it to and from matrix form, and tests it against
 * a pick ray: the edge test builds corners from the axes, the slab test goes through the matrix.
 */
#include "Tarn/Pick/OrientedBox.h"

#include "Tarn/Core/IntersectRayBox.h"

namespace Tarn {

using namespace filament::math;

OrientedBox OrientedBox::FromMatrix(const mat4& m) {
    return {m[0].xyz, m[1].xyz, m[2].xyz, m[3].xyz};
}

bool OrientedBox::isEmpty() const {
    // Exact comparison on the axes alone: a box flat in one or two directions is not empty,
    // wherever its centre lies.
    return a0 == double3(0.0) && a1 == double3(0.0) && a2 == double3(0.0);
}

mat4 OrientedBox::matrix() const {
    mat4 m(0.0);
    m[0] = double4(a0, 0.0);
    m[1] = double4(a1, 0.0);
    m[2] = double4(a2, 0.0);
    m[3] = double4(c, 1.0);
    return m;
}

bool OrientedBox::hitEdges(const PickRay& ray, double tolerance, double3* point) const {
    // Corners by the signs of a0, a1, a2 (1 for +, 0 for -).
    auto corner = [this](int s0, int s1, int s2) {
        // With c at the origin, a0 = (1, 0, 0), a1 = (0, 2, 0) and a2 = (0, 0, 3), the signs 1, 0,
        // 1 give (1, -2, 3).
        return c + (s0 ? a0 : -a0) + (s1 ? a1 : -a1) + (s2 ? a2 : -a2);
    };
    static constexpr int kEdges[12][2][3] = {
            {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 1}}, {{1, 0, 1}, {0, 0, 1}},
            {{0, 0, 1}, {0, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}},
            {{1, 0, 1}, {1, 1, 1}}, {{0, 0, 1}, {0, 1, 1}}, {{0, 1, 0}, {1, 1, 0}},
            {{1, 1, 0}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}}, {{0, 1, 1}, {0, 1, 0}},
    };
    for (const auto& edge : kEdges) {
        const double3 from = corner(edge[0][0], edge[0][1], edge[0][2]);
        const double3 to = corner(edge[1][0], edge[1][1], edge[1][2]);
        if (ray.hitSegment(from, to, tolerance, point, nullptr)) return true;
    }
    // hitSegment writes the point only on a hit, so a miss leaves the caller's value as it was.
    return false;
}

bool intersectRayBox(const OrientedBox& box, const double3& origin, const double3& direction,
                     float* distance, const double3* originShift) {
    return intersectRayBox(box.matrix(), origin, direction, distance, originShift);
}

} // namespace Tarn
