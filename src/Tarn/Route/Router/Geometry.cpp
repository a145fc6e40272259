/*
 * Text and plane-geometry helpers for the router. Point-in-polygon tests answer which regions hold
 * a point, segment tests answer whether a line of sight meets an outline, and OffsetPolygon shifts
 * outlines before they are stored. The functions keep no state and work on the values passed in.
 */
#include "Tarn/Route/Router/Geometry.h"

#include <cstdio>

namespace Router {

// The loop ends once start reaches the end, so "a:b:" gives "a" and "b", and an empty text gives
// no pieces.
std::vector<std::string> SplitString(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

// Without a ':' find gives npos and substr returns the whole name.
std::string AreaNameOf(const std::string& nodeName) {
    return nodeName.substr(0, nodeName.find(':'));
}

std::string FormatPosition(float x, float y, float z) {
    // The largest float32 prints as 39 digits, a point and 6 more; three of those with signs and
    // separators need 145 characters, so 160 suffices.
    char text[160];
    std::snprintf(text, sizeof(text), "%f, %f, %f", double(x), double(y), double(z));
    return text;
}

// The sign of uv tells whether p lies before a, the sign of v·(p − b) whether it lies beyond b.
// For a = (0,0,0), b = (10,0,0), p = (3,0,4): uv = −30, vv = 100, t = 0.3, and the answer is {16,
// 0.3}.
std::pair<float, float> PointSegmentDistance(Point3 a, Point3 b, Point3 p) {
    Point3 u = a - p;
    Point3 v = b - a;
    float uv = Dot(u, v);
    if (uv > 0.0f) return {Dot(u, u), 0.0f};
    float vv = Dot(v, v);
    if (vv == 0.0f) return {Dot(u, u), 0.0f};
    float t = -uv / vv;
    Point3 pb = p - b;
    if (Dot(v, pb) > 0.0f) return {Dot(pb, pb), 1.0f};
    Point3 w = u + v * t;
    return {Dot(w, w), t};
}

namespace {

bool Contains(const Polygon& polygon, Point3 p) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point3& vi = polygon[i];
        const Point3& vj = polygon[j];
        // Counts crossings of a ray from p towards +x. Comparing both ends with the same strict
        // test counts a shared corner once and rules out vj.z = vi.z, so the division below is
        // never by zero.
        if ((vi.z > p.z) != (vj.z > p.z) &&
            p.x < (p.z - vi.z) * (vj.x - vi.x) / (vj.z - vi.z) + vi.x) {
            inside = !inside;
        }
    }
    return inside;
}

} // namespace

std::set<std::string> RegionsContaining(const PolygonMap& polygons, Point3 p) {
    std::set<std::string> ids;
    for (const auto& [id, polygon] : polygons) {
        if (!polygon.empty() && Contains(polygon, p)) ids.insert(id);
    }
    return ids;
}

std::string FirstRegionContaining(const PolygonMap& polygons, Point3 p) {
    for (const auto& [id, polygon] : polygons) {
        if (!polygon.empty() && Contains(polygon, p)) return id;
    }
    return {};
}

bool SegmentCrossesPolygon(Point3 p, Point3 q, const Polygon& polygon, Crossing* out) {
    const std::size_t n = polygon.size();
    if (n < 2) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point3& a = polygon[i];
        // The modulo closes the outline; where the last point repeats the first, that extra edge
        // has no length, gives d = 0 and is skipped.
        const Point3& b = polygon[(i + 1) % n];
        const float d = (b.z - a.z) * (q.x - p.x) - (b.x - a.x) * (q.z - p.z);
        // Parallel or collinear segments do not pass through each other.
        if (d == 0.0f) continue;
        const float r = ((p.z - a.z) * (b.x - a.x) - (p.x - a.x) * (b.z - a.z)) / d;
        const float o = ((p.z - a.z) * (q.x - p.x) - (p.x - a.x) * (q.z - p.z)) / d;
        // The margin on r lets a line start or end on an outline without counting as a crossing.
        if (r > 0.001f && r < 0.999f && o >= 0.0f && o <= 1.0f) {
            if (out) *out = {r, o};
            return true;
        }
    }
    return false;
}

// Sums the unit normals of the two edges at a corner and moves it by d / h, h being the cosine of
// half the angle between them. The side depends on the winding: for the square (0,0), (10,0),
// (10,10), (0,10) in x-z, d = 0.01 moves the first corner to (−0.01, −0.01); the reverse order
// shrinks it.
Polygon OffsetPolygon(const Polygon& ring, float d) {
    const std::size_t n = ring.size();
    if (d == 0.0f || n < 4) return ring;
    const std::size_t m = n - 1; // distinct corners
    Polygon out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Point3 c = ring[k % m];
        const Point3 next = ring[(k + 1) % m];
        // Since m = n − 1, this is the corner before k modulo m; for the last k it matches k = 0,
        // so the ring stays closed.
        const Point3 previous = ring[(k + n - 2) % m];
        const float e = Distance(next, c);
        const float l = Distance(c, previous);
        if (e == 0.0f || l == 0.0f) {
            out[k] = {c.x, 0.0f, c.z};
            continue;
        }
        const float bx = (next.z - c.z) / e, bz = -(next.x - c.x) / e;
        const float ax = (c.z - previous.z) / l, az = -(c.x - previous.x) / l;
        const float sx = ax + bx, sz = az + bz;
        const float s = std::sqrt(sx * sx + sz * sz);
        const float h = std::sqrt((ax * bx + az * bz + 1.0f) / 2.0f);
        if (s == 0.0f || h == 0.0f) {
            out[k] = {c.x, 0.0f, c.z};
            continue;
        }
        out[k] = {c.x + sx / s * d / h, 0.0f, c.z + sz / s * d / h};
    }
    return out;
}

} // namespace Router
