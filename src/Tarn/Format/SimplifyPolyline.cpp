/*
 * Thins a polyline in two passes that share one squared tolerance: a cheap radial pass drops
 * points crowding the last kept one, then Douglas-Peucker picks from the survivors. Distances are
 * computed in double, and points narrow to float only when written out.
 */
#include "Tarn/Format/SimplifyPolyline.h"

#include <utility>

namespace Tarn::Format {

namespace {

using filament::math::double3;
using filament::math::float3;

double squaredDistance(const double3& a, const double3& b) {
    const double3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The squared distance of p to the segment a-b (to the nearer end when p projects outside).
double squaredSegmentDistance(const double3& p, const double3& a, const double3& b) {
    const double3 ab = b - a;
    const double length = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    // A closed line has a equal to b; skipping the division then leaves the plain distance to a.
    if (length > 0.0) {
        const double3 ap = p - a;
        const double t = (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / length;
        if (t > 1.0) return squaredDistance(p, b);
        if (t > 0.0) return squaredDistance(p, a + ab * t);
    }
    return squaredDistance(p, a);
}

float3 toFloat(const double3& p) { return float3(float(p.x), float(p.y), float(p.z)); }

} // namespace

void simplifyPolyline(const double3* points, std::size_t count, double tolerance,
                      std::vector<float3>& out) {
    out.clear();
    // Past this return there are at least three points, so the first and last accesses below are
    // valid.
    if (count <= 2 || tolerance == 0.0) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(toFloat(points[i]));
        return;
    }
    const double limit = tolerance * tolerance;

    // Radial pass.
    std::vector<double3> kept;
    kept.reserve(count);
    kept.push_back(points[0]);
    // Compares with the last kept point, not the previous one: at tolerance 2 (limit 4), a point
    // 1.5 away gives 2.25 and is dropped. The end point is appended regardless.
    for (std::size_t i = 1; i + 1 < count; ++i) {
        if (squaredDistance(points[i], kept.back()) >= limit) kept.push_back(points[i]);
    }
    kept.push_back(points[count - 1]);

    // Douglas-Peucker over the kept points, with a stack of ranges.
    std::vector<char> marked(kept.size(), 0);
    marked.front() = marked.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, kept.size() - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        double farthest = 0.0;
        // 0 means no inner point, since candidates start at first + 1.
        std::size_t index = 0;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = squaredSegmentDistance(kept[i], kept[first], kept[last]);
            if (d >= farthest) { // a later point wins a tie
                farthest = d;
                index = i;
            }
        }
        if (index != 0 && farthest > limit) {
            marked[index] = 1;
            stack.push_back({first, index});
            stack.push_back({index, last});
        }
    }
    // Walking by index restores line order, whatever order the ranges were split in.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (marked[i]) out.push_back(toFloat(kept[i]));
    }
}

} // namespace Tarn::Format
