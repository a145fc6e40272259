/*
 * Finds the best snap target near a picking ray. Callers offer shapes, single points and a grid;
 * each candidate within the pixel tolerance goes to consider(), which keeps one best hit. The
 * target mask decides which kinds are tried, and setFrom() must come before offerShape() for
 * perpendicular feet to be found.
 */
#include "Tarn/Plan/Snapper.h"

#include <cmath>

#include "Tarn/Plan/Shape.h"

namespace Tarn::Plan {

using filament::math::double3;

const char* SnapHit::KindName(Kind kind) {
    switch (kind) {
    case Vertex: return "vertex";
    case Point: return "point";
    case Midpoint: return "midpoint";
    case Perpendicular: return "perpendicular";
    case Edge: return "edge";
    case Grid: return "grid";
    case None: break;
    }
    return "";
}

Snapper::Snapper(const PickRay& ray, double tolerancePixels, std::uint32_t targets)
    : mRay(ray), mTolerance(tolerancePixels), mTargets(targets) {}

void Snapper::setFrom(const double3& from) {
    mFrom = from;
    mHasFrom = true;
}

// A lower kind value wins whatever the distance, and distance decides only within a kind. The
// order of offers therefore matters only for ties, where the earlier hit stays: squared distance 4
// replaces 9, but not another 4.
void Snapper::consider(SnapHit::Kind kind, const double3& point, Object* object, int index,
                       double squaredPixels) {
    if (mHit.kind != SnapHit::None &&
        (kind > mHit.kind || (kind == mHit.kind && !(squaredPixels < mHit.squaredPixels)))) {
        return;
    }
    mHit.kind = kind;
    mHit.point = point;
    mHit.object = object;
    mHit.index = index;
    mHit.squaredPixels = squaredPixels;
}

void Snapper::offerShape(Shape& shape, Object* owner) {
    // Hits are reported under the owner, which lets a shape be offered on behalf of another
    // object.
    if (owner == nullptr) owner = &shape;
    double d2 = 0.0;
    if (mTargets & SnapTarget::Vertices) {
        const int count = shape.vertexCount();
        for (int i = 0; i < count; ++i) {
            const double3& v = shape.vertex(i);
            if (mRay.hitPoint(v, mTolerance, &d2)) consider(SnapHit::Vertex, v, owner, i, d2);
        }
    }
    // Skips the walk over the edges when no edge-based target is wanted.
    if (!(mTargets & (SnapTarget::Edges | SnapTarget::Midpoints | SnapTarget::Perpendicular)))
        return;
    const bool perpendicular = mHasFrom && (mTargets & SnapTarget::Perpendicular);
    double3 a, b;
    // Edges run over the segments in order; the first index past the last finds none.
    for (int e = 0; shape.edgePoints(e, a, b); ++e) {
        if (mTargets & SnapTarget::Midpoints) {
            const double3 middle = 0.5 * (a + b);
            // From here on the reported index is that of the edge, not of a vertex.
            if (mRay.hitPoint(middle, mTolerance, &d2))
                consider(SnapHit::Midpoint, middle, owner, e, d2);
        }
        if (perpendicular) {
            // The foot of the perpendicular from the point drawn last, on the ground's plan (x
            // and z; the height follows the edge), strictly inside the edge.
            const double dx = b.x - a.x, dz = b.z - a.z;
            const double squared = dx * dx + dz * dz;
            // An edge with almost no extent in x and z has no usable foot; -1 makes it fail the
            // range test below. For a (0,0,0), b (10,2,0) and last point (4,0,5), t is 40 / 100 =
            // 0.4 and the foot (4,0.8,0).
            const double t =
                    squared > 1e-12 ? ((mFrom.x - a.x) * dx + (mFrom.z - a.z) * dz) / squared : -1;
            const double3 foot = a + t * (b - a);
            if (t > 0.0 && t < 1.0 && mRay.hitPoint(foot, mTolerance, &d2))
                consider(SnapHit::Perpendicular, foot, owner, e, d2);
        }
        double3 along;
        if ((mTargets & SnapTarget::Edges) && mRay.hitSegment(a, b, mTolerance, &along, &d2))
            consider(SnapHit::Edge, along, owner, e, d2);
    }
}

void Snapper::offerPoint(const double3& point, Object* owner) {
    double d2 = 0.0;
    // Index -1 marks a hit that belongs to no vertex or edge.
    if ((mTargets & SnapTarget::Points) && mRay.hitPoint(point, mTolerance, &d2))
        consider(SnapHit::Point, point, owner, -1, d2);
}

void Snapper::offerGrid(const double3& ground, double spacing) {
    // The negated comparison also turns away a NaN spacing, and zero never reaches the division.
    if (!(mTargets & SnapTarget::Grid) || !(spacing > 0.0)) return;
    // With spacing 5, ground (7.4,1,-2.6) rounds to the crossing (5,1,-5); the height is kept.
    const double3 crossing(std::round(ground.x / spacing) * spacing, ground.y,
                           std::round(ground.z / spacing) * spacing);
    double d2 = 0.0;
    if (mRay.hitPoint(crossing, mTolerance, &d2))
        consider(SnapHit::Grid, crossing, nullptr, -1, d2);
}

} // namespace Tarn::Plan
