/*
 * Finds where a free point can join an area's edges. NearestEdge picks one best edge,
 * EdgesInRadius gives a sorted list, and EdgesInFourDirections gives at most one edge per axis
 * probe. All three pass over edges lacking an end node and leave the sight test to
 * Area::isBlocked. Candidates point at edges the area owns, so they must not outlive those edges.
 */
#include "Tarn/Route/Router/EdgeCandidate.h"

#include "Tarn/Route/Router/Area.h"

#include <algorithm>

namespace Router {

namespace {

// The stable sort leaves edges at equal distance in the order the area holds them.
void SortByDistance(std::vector<EdgeCandidate>& candidates) {
    std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const EdgeCandidate& a, const EdgeCandidate& b) { return a.distance < b.distance; });
}

bool HasNodes(const Edge& edge) { return edge.snode && edge.enode; }

} // namespace

EdgeCandidate NearestEdge(const Area& area, Point3 p) {
    EdgeCandidate best;
    best.t = 9999999.0f;
    best.distance = 9999999.0f;
    // Distances are compared squared, which spares a root per edge; an edge 3 away is reported
    // with distance 9.
    float bestSquared = kUnreached;
    for (const auto& owned : area.edges) {
        const Edge& edge = *owned;
        if (!HasNodes(edge)) continue;
        const Point3 a = edge.snode->pos;
        const Point3 b = edge.enode->pos;
        const Point3 ab = b - a;
        float t = 0.0f;
        Point3 closest = a;
        if (Dot(a - p, ab) > 0.0f) {
            t = 0.0f;
        } else if (Dot(p - b, ab) > 0.0f) {
            t = 1.0f;
            // A zero-length edge passes both dot tests with 0 and has len2 = 0, so t = 0 and the
            // start point stand without a division by zero.
            closest = b;
        } else if (float len2 = Dot(ab, ab); len2 > 0.0f) {
            t = -Dot(a - p, ab) / len2;
            closest = a + ab * t;
        }
        const Point3 offset = closest - p;
        const float s = Dot(offset, offset);
        // The strict comparison keeps the first of equally near edges; the sight test comes last,
        // so it runs just for edges that would win.
        if (s < bestSquared && !area.isBlocked(p, closest)) {
            bestSquared = s;
            best = {owned.get(), t, Length(ab), s, p, closest, {}, {}};
        }
    }
    // Regions are looked up once, for the winner; here they are reported and do not filter.
    if (best.edge) {
        best.pointRegion = FirstRegionContaining(area.regions, p);
        best.edgePointRegion = FirstRegionContaining(area.regions, best.edgePoint);
    }
    return best;
}

std::vector<EdgeCandidate> EdgesInRadius(const Area& area, Point3 p, float radius) {
    std::vector<EdgeCandidate> candidates;
    const std::string region = FirstRegionContaining(area.regions, p);
    for (const auto& owned : area.edges) {
        const Edge& edge = *owned;
        if (!HasNodes(edge)) continue;
        const Point3 a = edge.snode->pos;
        const Point3 b = edge.enode->pos;
        const auto [squared, t] = PointSegmentDistance(a, b, p);
        const float d = std::sqrt(squared);
        if (radius > 0.0f && d > radius) continue;
        const Point3 q = a + (b - a) * t;
        if (area.isBlocked(p, q)) continue;
        std::string qRegion = FirstRegionContaining(area.regions, q);
        // An empty region means p lies in no polygon, and then edges in any region are accepted.
        if (!region.empty() && qRegion != region) continue;
        candidates.push_back({owned.get(), t, Distance(b, a), d, p, q, region, std::move(qRegion)});
    }
    SortByDistance(candidates);
    return candidates;
}

std::vector<EdgeCandidate> EdgesInFourDirections(const Area& area, Point3 p, float radius) {
    std::vector<EdgeCandidate> result;
    const std::string region = FirstRegionContaining(area.regions, p);
    const Point3 probes[4] = {p + Point3{0, 0, radius}, p - Point3{0, 0, radius},
                              p + Point3{radius, 0, 0}, p - Point3{radius, 0, 0}};
    for (const Point3& e : probes) {
        std::vector<EdgeCandidate> met;
        for (const auto& owned : area.edges) {
            const Edge& edge = *owned;
            if (!HasNodes(edge)) continue;
            const Point3 a = edge.snode->pos;
            const Point3 b = edge.enode->pos;
            // Solves p + (e − p)·u = a + (b − a)·v in the x-z plane. With p at the origin, radius
            // 10 and an edge from x = −5 to x = 5 at z = 4, the +z probe gives d = −100, u = 0.4,
            // v = 0.5, so it meets (0, 4) at distance 4. A radius of 0 makes d = 0 for each edge
            // and the result empty.
            const float d = (b.z - a.z) * (e.x - p.x) - (e.z - p.z) * (b.x - a.x);
            if (d == 0.0f) continue; // a probe parallel to the edge never meets it
            const float u = ((p.z - a.z) * (b.x - a.x) - (p.x - a.x) * (b.z - a.z)) / d;
            const float v = ((p.z - a.z) * (e.x - p.x) - (p.x - a.x) * (e.z - p.z)) / d;
            if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) continue;
            const Point3 q = a + (b - a) * v;
            std::string qRegion = FirstRegionContaining(area.regions, q);
            if (!region.empty() && qRegion != region) continue;
            if (area.isBlocked(p, q)) continue;
            met.push_back({owned.get(), v, Distance(b, a), Length((e - p) * u), p, q, region,
                           std::move(qRegion)});
        }
        if (met.empty()) continue;
        SortByDistance(met);
        // One edge can be the nearest for more than one probe and then appears more than once.
        result.push_back(std::move(met.front()));
    }
    return result;
}

} // namespace Router
