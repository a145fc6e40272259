/*
 * Ties a point to a plan object and works out where that point lies after the object has changed.
 * The attaching methods store a kind with its offset, index or edge parameter, and resolve() reads
 * them back against the target's present geometry, returning the caller's fallback if they no
 * longer apply. rebind() keeps the kind but recomputes its values from a new point. The target is
 * held as a plain pointer, so it must outlive its use here.
 */
#include "Tarn/Plan/SnapAnchor.h"

#include "Tarn/Plan/Shape.h"

#include <cfloat>

namespace Tarn::Plan {

using filament::math::double3;

namespace {

// Index of the shape vertex nearest to the point (the first of equal ones), or -1.
int32_t nearestVertex(const Shape& shape, const double3& point) {
    int32_t best = -1;
    double bestDistance = DBL_MAX;
    for (size_t i = 0; i < shape.data.vertices.size(); ++i) {
        const double3 d = shape.data.vertices[i] - point;
        const double distance = dot(d, d);
        // Squared distances order the vertices just as distances do, without a root. Values 9, 4,
        // 4 give index 1, because an equal distance does not replace the best.
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

// A point at (5,0,2) on an object at (3,0,2) stores offset (2,0,0); once the object is at
// (10,0,0), resolve() gives (12,0,0). A null object is accepted too, and resolve() then returns
// its fallback.
bool SnapAnchor::init(Object* object, const double3& point) {
    kind = ByOffset;
    target = object;
    offset = object ? point - object->position() : double3(0.0);
    return true;
}

bool SnapAnchor::attachToVertex(Object* object, int32_t vertex) {
    Shape* shape = object ? object->asShape() : nullptr;
    // Everything is checked before the first write, so a refused attachment leaves the earlier
    // binding intact.
    if (!shape || vertex < 0 || vertex >= shape->vertexCount()) {
        return false;
    }
    kind = ToVertex;
    target = object;
    index = vertex;
    return true;
}

bool SnapAnchor::attachToNearestVertex(Object* object, const double3& point) {
    Shape* shape = object ? object->asShape() : nullptr;
    const int32_t vertex = shape ? nearestVertex(*shape, point) : -1;
    if (vertex < 0) {
        return false;
    }
    kind = ToVertex;
    target = object;
    index = vertex;
    return true;
}

bool SnapAnchor::attachToEdge(Object* object, int32_t edge, double parameter) {
    Shape* shape = object ? object->asShape() : nullptr;
    if (!shape || edge < 0 || edge >= ShapeData::edgeCount(shape->data)) {
        return false;
    }
    kind = ToEdge;
    target = object;
    index = edge;
    // The parameter is stored unclamped; 1.5 resolves to a point half an edge length past the
    // edge's second end.
    t = parameter;
    return true;
}

void SnapAnchor::rebind(const double3& point) {
    if (!target) {
        return;
    }
    switch (kind) {
    case ByOffset: offset = point - target->position(); break;
    case ToVertex:
        if (Shape* shape = target->asShape()) {
            const int32_t vertex = nearestVertex(*shape, point);
            // A shape without vertices yields -1, and the old index is kept.
            if (vertex >= 0) {
                index = vertex;
            }
        }
        break;
    case ToEdge: {
        SnapAnchor snapped = *this;
        // The search covers the whole shape, so the anchor may move to another edge.
        if (snapToShapeEdges(snapped, target, point)) {
            *this = snapped;
        }
        break;
    }
    default: break;
    }
}

double3 SnapAnchor::resolve(const double3& fallback) const {
    if (!target) {
        return fallback;
    }
    switch (kind) {
    case ByOffset: return target->position() + offset;
    case ToVertex: {
        const Shape* shape = target->asShape();
        // The index is checked again because the shape may have lost vertices since the anchor was
        // set.
        if (shape && index >= 0 && index < shape->vertexCount()) {
            return shape->vertex(index);
        }
        return fallback;
    }
    case ToEdge: {
        double3 a;
        double3 b;
        if (target->edgePoints(index, a, b)) {
            return a + t * (b - a);
        }
        return fallback;
    }
    default: return fallback;
    }
}

// Projects the point onto the edges in turn and keeps the closest candidate. For an edge from
// (0,0,0) to (10,0,0) and point (4,0,3), v is 40 / 100 = 0.4, the candidate (4,0,0) and the
// squared distance 9. The anchor is written only on success.
bool snapToShapeEdges(SnapAnchor& anchor, Object* target, const double3& point) {
    Shape* shape = target ? target->asShape() : nullptr;
    if (!shape) {
        return false;
    }
    const int32_t edges = ShapeData::edgeCount(shape->data);
    int32_t best = -1;
    double bestDistance = DBL_MAX;
    double bestT = 0.0;
    for (int32_t e = 0; e < edges; ++e) {
        double3 s;
        double3 t;
        if (!shape->edgePoints(e, s, t)) {
            continue;
        }
        const double3 d = t - s;
        const double g = dot(d, d);
        // These starting values stand when the projection falls beyond the second end, and for
        // edges too short to project on.
        double u = 1.0;
        double3 candidate = t;
        // g is a squared length, so edges shorter than 0.01 skip the division.
        if (g >= 1e-4) {
            const double v = dot(point - s, d) / g;
            if (v > 0.0 && v < 1.0) {
                u = v;
                candidate = s + v * d;
            } else if (v < 0.0) {
                u = 0.0;
                candidate = s;
            }
        }
        const double3 r = candidate - point;
        const double distance = dot(r, r);
        if (best < 0 || distance < bestDistance) {
            best = e;
            bestDistance = distance;
            bestT = u;
        }
    }
    if (best < 0) {
        return false;
    }
    anchor.kind = SnapAnchor::ToEdge;
    anchor.target = target;
    anchor.index = best;
    anchor.t = bestT;
    return true;
}

} // namespace Tarn::Plan
