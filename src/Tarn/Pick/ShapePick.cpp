/*
 * Picks a shape's triangles by projecting them to window pixels and testing the pointer there, and
 * rebuilds those triangles from the shape's rings. The overload for cached bounds builds a box and
 * hands it, with the full triangle range, to the range overload, which rejects by box before it
 * projects anything. Picking walks the index list that triangulate fills, so that list must be
 * current before a pick.
 */
#include "Tarn/Pick/ShapePick.h"

#include "Tarn/Core/IntersectRayBox.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Core/PolygonTriangulator.h"

#include <algorithm>
#include <cmath>

namespace Tarn {

using namespace filament::math;

namespace {

// Twice the signed area spanned by a and b: (1,0) with (0,1) gives 1, swapped they give -1.
double Cross2(const double2& a, const double2& b) { return a.x * b.y - a.y * b.x; }

} // namespace

int ShapePick::hitTest(const Impl::FeatureD& shape, const PickResult* pick, double3* hit, int first,
                       int last, const mat4* box) {
    if (!pick) return -1;
    const PickRay& ray = pick->ray();
    const ViewState& view = ray.viewState;
    if (box &&
        !intersectRayBox(*box, ray.shifted.start, ray.shifted.direction, nullptr, &view.origin)) {
        return -1;
    }
    const int triangles = static_cast<int>(shape.indices.size() / 3);
    // The range is clamped, not refused: [-2, 100) on 12 triangles tests 0 to 11. An empty range
    // ends in -1.
    if (first < 0) first = 0;
    if (first >= triangles) return -1;
    last = std::min(last, triangles);
    const double2 p = ray.point;
    for (int t = first; t < last; ++t) {
        const std::uint32_t* tri = shape.indices.data() + 3 * t;
        const double3* corner[3] = {shape.triangleVertex(tri[0]), shape.triangleVertex(tri[1]),
                                    shape.triangleVertex(tri[2])};
        if (!corner[0] || !corner[1] || !corner[2]) continue;
        double2 s[3];
        for (int c = 0; c < 3; ++c) {
            // Subtracting the origin before the multiplication keeps the numbers small and matches
            // the shifted matrix, which expects origin-relative points.
            const double4 q = view.shiftedWorldToScreen * double4(*corner[c] - view.origin, 1.0);
            s[c] = q.xy / q.w;
        }
        const double minX = std::min({s[0].x, s[1].x, s[2].x}),
                     maxX = std::max({s[0].x, s[1].x, s[2].x});
        const double minY = std::min({s[0].y, s[1].y, s[2].y}),
                     maxY = std::max({s[0].y, s[1].y, s[2].y});
        // More than a quick reject: for a triangle projected to a single point all three cross
        // products below are zero, and only this rectangle keeps it from being hit everywhere.
        if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) continue;
        // For corners (0,0), (4,0), (0,4) and pointer (1,1) the products are 4, 8 and 4, a hit.
        // Swapping two corners makes all three negative, so the opposite winding is missed.
        if (Cross2(s[1] - s[0], p - s[0]) < 0.0 || Cross2(s[2] - s[1], p - s[1]) < 0.0 ||
            Cross2(s[0] - s[2], p - s[2]) < 0.0) {
            continue;
        }
        if (hit) {
            const double3& v0 = *corner[0];
            double3 n = cross(*corner[1] - v0, *corner[2] - v0);
            const double len = std::sqrt(dot(n, n));
            const double3 d = ray.shifted.end - ray.shifted.start;
            if (len > 0.0) n /= len;
            const double dn = dot(n, d);
            // The normal has unit length but d spans near to far, so 1e-4 limits the ray's extent
            // along the normal, not an angle.
            if (len == 0.0 || std::abs(dn) < 1e-4) {
                *hit = double3(0.0);
            } else {
                // k is the fraction of the segment, 0 at the near end and 1 at the far end. Adding
                // the origin back returns the hit in world space.
                const double k = dot(n, v0 - view.origin - ray.shifted.start) / dn;
                *hit = ray.shifted.start + k * d + view.origin;
            }
        }
        // The first match in index order wins, not the one nearest to the camera.
        return t;
    }
    return -1;
}

int ShapePick::hitTest(const Bounded& bounded, const PickResult* pick, double3* hit) {
    if (!bounded.shape || bounded.boundsStale) return -1;
    const Impl::FeatureD& shape = *bounded.shape;
    if ((shape.flags & 0xF) == 0) return -1;
    const double3 e = bounded.halfExtents;
    mat4 box;
    if (!(e.x == 0.0 && e.y == 0.0 && e.z == 0.0)) {
        constexpr double kMin = 0.009999999776482582; // 0.01 in single precision
        // A flat shape has a zero extent on some axis; the minimum gives its box some thickness.
        // The sign is kept: -0.002 becomes -0.01, and 0 becomes 0.01.
        auto atLeast = [](double v) { return std::abs(v) < kMin ? (v < 0.0 ? -kMin : kMin) : v; };
        box[0][0] = atLeast(e.x);
        box[1][1] = atLeast(e.y);
        box[2][2] = atLeast(e.z);
    }
    box[3] = double4(bounded.centre, 1.0);
    return hitTest(shape, pick, hit, 0, static_cast<int>(shape.indices.size() / 3), &box);
}

bool ShapePick::triangulate(Impl::FeatureD& shape, std::uint8_t planeMode) {
    // Clearing first means that a failed run leaves the shape without triangles rather than with
    // outdated ones.
    shape.indices.clear();
    shape.addedVertices.clear();
    std::vector<RingRange> rings;
    std::vector<std::uint32_t> out;
    std::vector<double> added;
    bool any = false;
    const double* xyz = shape.vertices.empty() ? nullptr : &shape.vertices[0].x;
    for (std::size_t outer = 0; outer < shape.segments.size(); ++outer) {
        if (shape.segments[outer].parent != -1) continue;
        rings.clear();
        const auto& o = shape.segments[outer];
        rings.push_back(
                {static_cast<std::uint64_t>(o.offset), static_cast<std::uint64_t>(o.count)});
        for (const auto& hole : shape.segments) {
            if (hole.parent == static_cast<std::int32_t>(outer)) {
                rings.push_back({static_cast<std::uint64_t>(hole.offset),
                                 static_cast<std::uint64_t>(hole.count)});
            }
        }
        // A ring that fails is skipped and the remaining outer rings are still tried.
        if (!xyz ||
            !triangulatePolygon(rings, xyz, shape.vertices.size(), 3, planeMode, out, &added))
            continue;
        shape.appendTriangles(out, added);
        any = true;
    }
    return any;
}

} // namespace Tarn
