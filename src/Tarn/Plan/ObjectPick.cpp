// Pick tests, rectangle and frustum tests of the plan objects, and the vertex guides of shapes.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec4.h>

#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/PlanGeometry.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Pick/ShapePick.h"

namespace Tarn::Plan {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using filament::math::float2;
using filament::math::float3;
using filament::math::mat4;
using Impl::FeatureSegment;

namespace {

// Returned squared so that callers can compare squared distances without a root: tolerance 8 at
// scale 2 gives 256.
float squaredReach(const ScreenProjectionState& pointer, float tolerance) {
    const float reach = tolerance * pointer.screenScale();
    return reach * reach;
}

// A graph node's test: the position in single precision strictly within the tolerance.
bool hitPointF(const ScreenProjectionState& pointer, float tolerance, const double3& position) {
    const float3 q = pointer.projectF(position);
    const float2 d = q.xy - pointer.cursorF();
    return d.x * d.x + d.y * d.y < squaredReach(pointer, tolerance);
}

// The rectangle of two screen corners, compared in single precision.
struct ScreenRect {
    float x1, y1, x2, y2;
    // The corners are not sorted here: a must be the smaller one in x and in y, or no point can
    // get outcode 0.
    ScreenRect(const double3& a, const double3& b)
        : x1(float(a.x)), y1(float(a.y)), x2(float(b.x)), y2(float(b.y)) {}

    // One bit per side the point lies beyond, and 0 inside or on the border. For the rectangle (0,
    // 0) to (10, 10), the point (12, -3) gives 2 | 4 = 6.
    unsigned outcode(const float2& p) const {
        unsigned code = 0;
        if (p.x < x1) code |= 1;
        if (p.x > x2) code |= 2;
        if (p.y < y1) code |= 4;
        if (p.y > y2) code |= 8;
        return code;
    }

    // An end inside accepts at once, and a side bit shared by both ends rejects. Otherwise the
    // line through a and b must separate the ends of one diagonal. In (0, 0) to (10, 10), the
    // segment (-2, 5) to (5, 12) has side values -21 at (0, 10) and 119 at (10, 0), so it meets
    // the rectangle.
    bool meetsSegment(const float2& a, const float2& b) const {
        const unsigned ca = outcode(a), cb = outcode(b);
        if (ca == 0 || cb == 0) return true;
        if (ca & cb) return false;
        const auto side = [&](float x, float y) {
            return (b.y - a.y) * (x - a.x) - (b.x - a.x) * (y - a.y);
        };
        const auto differ = [](float u, float v) { return (u < 0.0f) != (v < 0.0f); };
        return differ(side(x1, y1), side(x2, y2)) || differ(side(x1, y2), side(x2, y1));
    }
};

float2 projectWith(const mat4& matrix, const double3& point) {
    return float2(TransformPoint(matrix, point).xy);
}

} // namespace

// ---- Shape --------------------------------------------------------------------------------

int Shape::pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* point,
                      int first, int end) {
    if (!pointer || !(data.flags & Impl::FeatureD::KindMask)) return -1;
    // The range is half open, [first, end), and is cut to the existing vertices, so a large end
    // such as INT_MAX means all the rest.
    first = std::max(first, 0);
    const int n = vertexCount();
    if (first >= end || first >= n) return -1;
    const float reach2 = squaredReach(*pointer, tolerance);
    const float2 cursor = pointer->cursorF();
    float best = reach2;
    double bestDepth = DBL_MAX;
    int found = -1;
    for (int i = first, last = std::min(end, n); i < last; ++i) {
        const double3 q = pointer->project(data.vertices[size_t(i)]);
        const float dx = float(q.x) - cursor.x, dy = float(q.y) - cursor.y;
        const float d = dx * dx + dy * dy;
        // A later vertex replaces the found one only if it is nearer to the cursor and also has a
        // smaller depth. With distance 9 and depth 0.5 already held, one with distance 1 and depth
        // 0.6 is passed over.
        if (d < reach2 && d < best && q.z < bestDepth) {
            best = d;
            bestDepth = q.z;
            found = i;
        }
    }
    if (found >= 0 && point) *point = data.vertices[size_t(found)];
    return found;
}

int Shape::pickEdge(const ScreenProjectionState* pointer, float tolerance, double3* point,
                    int first, int end) {
    if (!pointer || !(data.flags & Impl::FeatureD::KindMask)) return -1;
    first = std::max(first, 0);
    // Must run before data.segments is read below.
    ShapeData::ensureSegments(data);
    const int total = ShapeData::edgeCount(data);
    if (first >= end || first >= total) return -1;
    const double reach2 = squaredReach(*pointer, tolerance);
    const double2 c = pointer->cursor();
    double best = reach2;
    double bestDepth = DBL_MAX;
    int found = -1;
    // Edge numbers run on through the segments. If the first has 4 edges, edge 5 is local edge 1
    // of the second.
    int edgesBefore = 0;
    const int n = vertexCount();
    for (const FeatureSegment& segment : data.segments) {
        const int count = ShapeData::edgeCount(segment);
        const int segmentEnd = std::min({edgesBefore + count, total, end});
        for (int k = std::max(first, edgesBefore); k < segmentEnd; ++k) {
            const int local = k - edgesBefore;
            const int i = segment.offset + local;
            // The edge after the segment's last vertex closes back to its first: with offset 10
            // and count 4, local edge 3 joins vertices 13 and 10.
            const int j = local + 1 < segment.count ? i + 1 : segment.offset;
            // Segments may name vertices outside the array; such an edge is skipped but keeps its
            // number.
            if (i < 0 || j < 0 || i >= n || j >= n) continue;
            const double3 e = pointer->project(data.vertices[size_t(i)]);
            const double3 fEnd = pointer->project(data.vertices[size_t(j)]);
            const double2 E = e.xy;
            const double2 F = fEnd.xy - E;
            const double ff = dot(F, F);
            double J = 0.0, d = 0.0;
            // Too short on screen to divide by its squared length. J stays 0, so the strict test
            // below passes over this edge.
            if (ff < 1e-4) {
                d = dot(c - E, c - E);
            } else {
                // J is the place of the cursor's foot along the edge, 0 at E and 1 at its other
                // end. With E (0, 0), F (10, 0) and c (3, 4), J is 0.3 and the squared distance d
                // is 16.
                J = dot(c - E, F) / ff;
                const double2 r = E + J * F - c;
                d = dot(r, r);
            }
            const double depth = e.z + J * (fEnd.z - e.z);
            // The foot must lie strictly between the ends, so a cursor beyond an end does not pick
            // the edge. As with vertices, both distance and depth must improve.
            if (J > 0.0 && J < 1.0 && d < reach2 && d < best && depth < bestDepth) {
                best = d;
                bestDepth = depth;
                found = k;
            }
        }
        edgesBefore += count;
        if (edgesBefore >= std::min(total, end)) break;
    }
    if (found >= 0 && point) {
        double3 a, b;
        edgePoints(found, a, b);
        // The shifted ray is relative to the view origin, so the edge ends are moved by the same
        // origin before the lines are compared, and it is added back to the result.
        const auto& state = pointer->doubleRay.viewState;
        const auto& ray = pointer->doubleRay.shifted;
        double3 onEdge;
        closestPointsOfLines(a - state.origin, b - state.origin, ray.start, ray.end, &onEdge);
        *point = onEdge + state.origin;
    }
    return found;
}

int Shape::pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point,
                    int first, int end) {
    if (!pointer || !(data.flags & Impl::FeatureD::KindMask)) return -1;
    // Polygons take precedence over lines, and lines over single vertices, when several kind bits
    // are set. The fallbacks return an edge or a vertex index instead of a polygon hit.
    if (data.flags & Impl::FeatureD::KindPolygons) {
        // Brings the box up to date before its centre and extents are read for the frame.
        update();
        const bool flat =
                box.halfExtent.x == 0.0 && box.halfExtent.y == 0.0 && box.halfExtent.z == 0.0;
        mat4 frame;
        for (int axis = 0; axis < 3; ++axis) {
            // The lower limit keeps the frame invertible when the box is thin along an axis: half
            // extents (2, 0, 3) give the scales 2, 0.01 and 3. A box without any size gets unit
            // scales instead.
            frame[axis][axis] = flat ? 1.0 : std::max(0.01, std::abs(box.halfExtent[axis]));
        }
        frame[3] = double4(box.center, 1.0);
        return ShapePick::hitTest(data, pointer, point, first, end, &frame);
    }
    if (data.flags & Impl::FeatureD::KindLines) {
        return pickEdge(pointer, tolerance, point, first, end);
    }
    return pickVertex(pointer, tolerance, point, first, end);
}

bool Shape::intersectsRect(const double3& corner0, const double3& corner1, const mat4& matrix) {
    // Treats all vertices as one closed outline, without regard to segments. Only the outline
    // counts, so a rectangle wholly inside it meets nothing. No vertices give false, and two are
    // joined by a single edge.
    const ScreenRect rect(corner0, corner1);
    const size_t n = data.vertices.size();
    if (n == 1) return rect.outcode(projectWith(matrix, data.vertices[0])) == 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (rect.meetsSegment(projectWith(matrix, data.vertices[i]),
                              projectWith(matrix, data.vertices[i + 1]))) {
            return true;
        }
    }
    return n >= 3 && rect.meetsSegment(projectWith(matrix, data.vertices[n - 1]),
                                       projectWith(matrix, data.vertices[0]));
}

bool Shape::intersectsFrustum(const double4* planes) {
    update();
    const double3& c = box.center;
    const double3& h = box.halfExtent;
    for (int i = 0; i < 6; ++i) {
        const double4& p = planes[i];
        // The smallest plane value over the corners of the box. Negative is the inner side, so if
        // even this is not negative, the whole box is outside. For the plane x - 5 and half extent
        // 1, centre 7 gives 1 and is rejected, while centre 5.5 gives -0.5 and stays. A value of
        // exactly +0 is rejected too.
        const double value = p.x * c.x - std::abs(p.x) * h.x + p.y * c.y - std::abs(p.y) * h.y +
                             p.z * c.z - std::abs(p.z) * h.z + p.w;
        if (!std::signbit(value)) return false;
    }
    return true;
}

void Shape::buildVertexGuides(GuideSet& guides, int a) {
    guides.lines.clear();
    guides.crossings.clear();
    const int n = vertexCount();
    if (n <= 0) return;
    // The remainder of a negative number is negative in C++, hence the second step: for n = 5, -2
    // becomes -2 + 5 = 3.
    const auto wrap = [n](int i) { return ((i % n) + n) % n; };
    // Takes the four edges numbered a - 2 to a + 1. For a = 0 and n = 5 these are 3, 4, 0 and 1;
    // with fewer than four vertices some repeat.
    for (int k = a - 2; k <= a + 1; ++k) {
        double3 s(0.0), t(0.0);
        // A failed edge still yields a line, shrunk to the zero point, because the pairs below
        // index exactly four lines.
        if (!edgePoints(wrap(k), s, t)) s = t = double3(0.0);
        const double len = length(t - s);
        // The second guide point lies one unit along the edge. An edge without length gets two
        // equal points.
        const double3 u = len > 0.0 ? (t - s) / len : double3(0.0);
        guides.lines.push_back({s, s + u});
    }
    static constexpr int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& pair : pairs) {
        const GuideLine& l1 = guides.lines[size_t(pair[0])];
        const GuideLine& l2 = guides.lines[size_t(pair[1])];
        double3 p(0.0);
        closestPointsOfLines(l1.origin, l1.second, l2.origin, l2.second, &p);
        guides.crossings.push_back({p, pair[0], pair[1]});
    }
}

// ---- Label --------------------------------------------------------------------------------

int Label::pickBody(const ScreenProjectionState* pointer, float, double3* out, int, int) {
    // For a label the box is an offset and a size in projected units, added to the projected
    // position. Without width and height there is nothing to hit. The tolerance is ignored.
    if (!pointer || (box.halfExtent.x == 0.0 && box.halfExtent.y == 0.0)) return -1;
    const double3 q = pointer->project(point);
    const float2 centre(float(q.x + box.center.x), float(q.y + box.center.y));
    const float2 half(float(box.halfExtent.x), float(box.halfExtent.y));
    const float2 c = pointer->cursorF();
    if (c.x > centre.x - half.x && c.x < centre.x + half.x && c.y > centre.y - half.y &&
        c.y < centre.y + half.y) {
        if (out) *out = point;
        return 0;
    }
    return -1;
}

bool Label::intersectsRect(const double3& corner0, const double3& corner1, const mat4& matrix) {
    const double3 q = TransformPoint(matrix, point);
    const double cx = q.x + box.center.x, cy = q.y + box.center.y;
    // The corners are sorted here, so they may come in either order. Touching counts as meeting,
    // with a slack of 1e-4.
    const double x1 = std::min(corner0.x, corner1.x), x2 = std::max(corner0.x, corner1.x);
    const double y1 = std::min(corner0.y, corner1.y), y2 = std::max(corner0.y, corner1.y);
    return cx - box.halfExtent.x <= x2 + 1e-4 && cx + box.halfExtent.x >= x1 - 1e-4 &&
           cy - box.halfExtent.y <= y2 + 1e-4 && cy + box.halfExtent.y >= y1 - 1e-4;
}

// Only the anchor position is tested; the extent of the text box plays no part.
bool Label::intersectsFrustum(const double4* planes) { return insidePlanes(planes, point); }

// ---- GraphNode ----------------------------------------------------------------------------

int GraphNode::pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* out, int,
                          int) {
    if (!pointer || !hitPointF(*pointer, tolerance, point)) return -1;
    if (out) *out = point;
    return 0;
}

int GraphNode::pickBody(const ScreenProjectionState* pointer, float tolerance, double3* out, int,
                        int) {
    return pickVertex(pointer, tolerance, out, 0, INT_MAX);
}

bool GraphNode::intersectsRect(const double3& corner0, const double3& corner1, const mat4& matrix) {
    const double3 q = TransformPoint(matrix, point);
    // The node has no size of its own, so the rectangle is widened by 8 on each side: a node 7
    // outside counts, one exactly 8 outside does not. The corners must come in ascending order.
    return q.x > corner0.x - 8.0 && q.x < corner1.x + 8.0 && q.y > corner0.y - 8.0 &&
           q.y < corner1.y + 8.0;
}

bool GraphNode::intersectsFrustum(const double4* planes) { return insidePlanes(planes, point); }

// ---- GraphEdge ----------------------------------------------------------------------------

int GraphEdge::pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* out, int,
                          int) {
    if (!pointer || !from || !to) return -1;
    for (int i = 0; i < 2; ++i) {
        // The start is tested first and wins when both ends are within the tolerance.
        const double3& p = i == 0 ? from->point : to->point;
        if (hitPointF(*pointer, tolerance, p)) {
            if (out) *out = p;
            return i;
        }
    }
    return -1;
}

int GraphEdge::pickEdge(const ScreenProjectionState* pointer, float tolerance, double3* out, int,
                        int) {
    if (!pointer || !from || !to) return -1;
    double3 hit(0.0);
    if (!pointer->doubleRay.hitSegment(from->point, to->point, tolerance, &hit, nullptr)) {
        return -1;
    }
    if (out) *out = hit;
    return 0;
}

int GraphEdge::pickBody(const ScreenProjectionState* pointer, float tolerance, double3* out, int,
                        int) {
    return pickEdge(pointer, tolerance, out, 0, INT_MAX);
}

bool GraphEdge::intersectsRect(const double3& corner0, const double3& corner1, const mat4& matrix) {
    if (!from || !to) return false;
    const ScreenRect rect(corner0, corner1);
    return rect.meetsSegment(projectWith(matrix, from->point), projectWith(matrix, to->point));
}

bool GraphEdge::intersectsFrustum(const double4* planes) {
    if (!from || !to) return false;
    // Any part of the segment left after clipping is enough, even if both ends lie outside. The
    // clipped points are not needed, hence the null outputs.
    return clipSegmentToPlanes(planes, from->point, to->point, nullptr, nullptr).valid != 0;
}

} // namespace Tarn::Plan
