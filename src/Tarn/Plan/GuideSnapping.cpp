/*
 * Finds where a pointer should snap and whether a drag counts. The two drawing functions choose a
 * base and a reference from the vertices drawn so far, let SnapToGuideLines pick the nearest line
 * through the base on screen, and leave the constrained point, guide direction and constraint in
 * the pick channel. SnapToGuideCandidates instead tests a prepared set of crossings and lines,
 * writing only to the result it is given. Pixel distances are compared squared throughout.
 */
#include "Tarn/Plan/GuideSnapping.h"

#include <cmath>
#include <limits>

#include <math/vec2.h>

#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/PlanGeometry.h"
#include "Tarn/Plan/Shape.h"

namespace Tarn::Plan {

using filament::math::double2;
using filament::math::double3;

namespace {

// Turns a direction about the vertical (y) axis; quarter turns stay exact.
double3 TurnAboutY(const double3& d, double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    // The cosine of a quarter turn comes out as a tiny non-zero number. With it cut to 0, (1, 0,
    // 0) turns into exactly (0, 0, -1).
    if (std::abs(c) < 1e-15) c = 0.0;
    if (std::abs(s) < 1e-15) s = 0.0;
    return double3(c * d.x + s * d.z, d.y, -s * d.x + c * d.z);
}

// Passed as the tolerance so that a constraint line is taken however far the pointer is from it.
constexpr double Unbounded = 1.7976931348623157e308;

// A unit vector, or the fallback for a zero one.
double3 UnitOr(const double3& v, const double3& fallback) {
    const double l = length(v);
    return l > 0.0 ? v / l : fallback;
}

// The direction along the object a single drawn vertex snapped to: the nearest edge of a shape
// (from the vertex towards the edge's second end) or a graph edge's from-to direction.
double3 SnappedEdgeDirection(Object* target, const double3& vertex) {
    const double3 axis(1.0, 0.0, 0.0);
    if (!target) return axis;
    if (GraphEdge* edge = target->asGraphEdge()) {
        if (edge->from && edge->to)
            return UnitOr(edge->to->position() - edge->from->position(), axis);
        return axis;
    }
    Shape* shape = target->asShape();
    if (!shape) return axis;
    double best = std::numeric_limits<double>::infinity();
    double3 direction = axis;
    double3 a, b;
    // The walk ends at the first index edgePoints rejects, so a shape without edges keeps the x
    // axis.
    for (int e = 0; shape->edgePoints(e, a, b); ++e) {
        const double d2 = closestPointOnLine(a, b, vertex);
        if (d2 < best) {
            best = d2;
            // A vertex lying exactly on b gives a zero vector; the edge's own direction then takes
            // over, and the x axis if the edge has no length either.
            direction = UnitOr(b - vertex, UnitOr(b - a, axis));
        }
    }
    return direction;
}

void ConstrainThrough(PickChannel& channel, const double3& base, const double3& reference,
                      int steps) {
    double distance = 0.0;
    // On a miss the constrained point, direction and constraint all keep their earlier values.
    if (SnapToGuideLines(channel.latest.pointer, base, reference, channel.latest.constrainedPoint,
                         channel.snapping.direction, distance, steps, Unbounded)) {
        channel.snapping.constraint = GuideSet::ConstrainToLine;
    }
}

} // namespace

bool SnapDrawingToGuides(PickChannel& channel, Shape& drawing, bool shift) {
    const int n = drawing.vertexCount();
    double3 base = channel.latest.planePoint;
    double3 direction(1.0, 0.0, 0.0);
    if (n == 1) {
        base = drawing.vertex(0);
        direction = SnappedEdgeDirection(drawing.links.empty() ? nullptr : drawing.links[0], base);
    } else if (n >= 2) {
        base = drawing.vertex(n - 1);
        direction = UnitOr(drawing.vertex(n - 2) - base, direction);
    }
    if (shift) ConstrainThrough(channel, base, base + direction, 2);
    // Runs after the snap because it measures from the constrained point, and it replaces the
    // direction ConstrainThrough may have stored.
    channel.snapping.direction =
            n > 0 ? UnitOr(drawing.vertex(n - 1) - channel.latest.constrainedPoint,
                           double3(1, 0, 0))
                  : double3(1.0, 0.0, 0.0);
    channel.snapping.constraintActive = 1;
    return true;
}

bool SnapTwoPointDrawingToGuides(PickChannel& channel, Shape& drawing, bool shift) {
    const int n = drawing.vertexCount();
    if (n == 0) {
        channel.snapping.direction = double3(1.0, 0.0, 0.0);
    } else if (n == 1) {
        const double3 vertex = drawing.vertex(0);
        if (shift) {
            ConstrainThrough(channel, vertex, vertex + double3(1.0, 0.0, 0.0), 2);
        } else {
            channel.snapping.direction =
                    UnitOr(vertex - channel.latest.constrainedPoint, double3(1.0, 0.0, 0.0));
        }
    } else {
        const double3 first = drawing.vertex(0);
        const double3 second = drawing.vertex(1);
        const double3 edge = second - first;
        // A quarter turn about the vertical axis: (x, z) -> (z, -x).
        ConstrainThrough(channel, second, second + double3(edge.z, edge.y, -edge.x), 0);
    }
    channel.snapping.constraintActive = 1;
    return true;
}

bool SnapToGuideLines(const ScreenProjectionState& pointer, const double3& base,
                      const double3& reference, double3& constrained, double3& direction,
                      double& distance, int steps, double tolerance) {
    const double3 toReference = reference - base;
    const double span = length(toReference);
    // Written as a negation so that a NaN span is rejected along with a zero one.
    if (!(span > 0.0)) return false;
    const double3 d = toReference / span;
    // A line reaches both ways from the base, so half a turn covers every direction: 2 steps give
    // 4 lines, at 0, 45, 90 and 135 degrees.
    const int lines = steps > 0 ? 2 * steps : 1;
    const double stepAngle = steps > 0 ? (M_PI / 2.0) / steps : 0.0;
    bool found = false;
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < lines; ++k) {
        const double3 dir = steps > 0 ? TurnAboutY(d, k * stepAngle) : d;
        double3 hit;
        double d2 = 0.0;
        if (!pointer.doubleRay.hitLine(base, base + dir, tolerance, &hit, &d2)) continue;
        // The strict comparison keeps the earlier line on a tie, so the unturned reference
        // direction has precedence.
        if (found && !(d2 < best)) continue;
        found = true;
        best = d2;
        constrained = hit;
        direction = dir;
    }
    if (found) distance = best;
    return found;
}

bool SnapToGuideCandidates(const GuideSet& guides, const ScreenProjectionState& pointer,
                           GuideSnap& result, double radius, bool unboundedLines) {
    const double2 cursor = pointer.cursor();
    // An inverted box, as reset leaves it, skips this early rejection instead of projecting its
    // huge corners.
    if (!unboundedLines && guides.boxMin.x <= guides.boxMax.x &&
        guides.boxMin.y <= guides.boxMax.y && guides.boxMin.z <= guides.boxMax.z) {
        double2 lo(std::numeric_limits<double>::infinity());
        double2 hi(-std::numeric_limits<double>::infinity());
        // The bits of i select min or max per axis: i = 5 takes max x, min y and max z.
        for (int i = 0; i < 8; ++i) {
            const double3 corner((i & 1) ? guides.boxMax.x : guides.boxMin.x,
                                 (i & 2) ? guides.boxMax.y : guides.boxMin.y,
                                 (i & 4) ? guides.boxMax.z : guides.boxMin.z);
            const double2 s = pointer.project(corner).xy;
            lo = min(lo, s);
            hi = max(hi, s);
        }
        if (cursor.x < lo.x - radius || cursor.x > hi.x + radius || cursor.y < lo.y - radius ||
            cursor.y > hi.y + radius) {
            return false;
        }
    }
    const double r2 = radius * radius;

    int bestIndex = -1;
    // Crossings get a wider reach than lines: a radius of 10 gives a limit of 150 here, about 12.2
    // pixels, against 100 for lines.
    double best = 1.5 * r2;
    for (size_t i = 0; i < guides.crossings.size(); ++i) {
        const double2 d = pointer.project(guides.crossings[i].point).xy - cursor;
        const double d2 = dot(d, d);
        if (d2 < best) {
            best = d2;
            bestIndex = static_cast<int>(i);
        }
    }
    // A qualifying crossing ends the search even if some line is closer to the cursor.
    if (bestIndex >= 0) {
        result.kind = GuideSnap::AtCrossing;
        result.point = guides.crossings[bestIndex].point;
        result.index = bestIndex;
        return true;
    }

    best = r2;
    const auto& ray = pointer.doubleRay.world;
    for (size_t i = 0; i < guides.lines.size(); ++i) {
        const GuideLine& line = guides.lines[i];
        const double2 a = pointer.project(line.origin).xy;
        const double2 ab = pointer.project(line.second).xy - a;
        const double len2 = dot(ab, ab);
        // t is the cursor's place along the projected line: from (0, 0) to (10, 0) with the cursor
        // at (5, 3), t = 50 / 100 = 0.5 and d2 = 9. A line seen nearly end-on would divide by
        // almost zero, so it counts as its origin point.
        const double t = len2 < 1e-4 ? 0.0 : dot(cursor - a, ab) / len2;
        const double2 d = a + t * ab - cursor;
        const double d2 = dot(d, d);
        if (!(d2 < best)) continue;
        // This check comes before best is updated, so a line missed beyond its ends cannot
        // displace a valid one.
        if (!unboundedLines && !(t > -1e-4 && t < 1.0001)) continue;
        best = d2;
        bestIndex = static_cast<int>(i);
        closestPointsOfLines(line.origin, line.second, ray.start, ray.end, &result.point);
    }
    if (bestIndex < 0) return false;
    result.kind = GuideSnap::OnLine;
    result.index = bestIndex;
    return true;
}

bool IsDragBeyondThreshold(const PickChannel& channel, int mode) {
    if (mode >= 1 && mode <= 5) return true;
    const double2 moved = channel.latest.pointer.project(channel.latest.pickedPoint).xy -
                          channel.atBegin.pointer.cursor();
    const double3 shift = channel.latest.pickedPoint - channel.atBegin.pickedPoint;
    // Both limits are squares, 12 pixels and 0.01 units. A 13 pixel move (169) with a world shift
    // of 0.005 (0.000025) still does not count.
    return dot(moved, moved) > 144.0 && dot(shift, shift) > 1e-4;
}

} // namespace Tarn::Plan
