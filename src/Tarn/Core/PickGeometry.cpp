/*
 * Finds which stored shape a ray segment hits: a point, segment, rectangle, clip volume or indexed
 * triangle mesh. Adding a record or setting a transform only marks the set stale. The next
 * intersect call then has rebuild copy the records to mWorking and transform the copies, after
 * which test checks them one at a time. Mesh vertices are transformed into separate arrays that
 * the object allocates and its destructor frees. The free routines at the top do the line, segment
 * and triangle arithmetic.
 */
#include "Tarn/Core/PickGeometry.h"

#include "Tarn/Core/CanvasBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tarn {

using namespace filament::math;

namespace {

// An absolute bound, used for squared lengths, determinants and line parameters alike; as a
// squared length it stands for 0.03125.
constexpr double kEpsilon = 0.0009765625; // 2^-10

double Length2(const double3& v) { return dot(v, v); }

double3 ReadPosition(const std::uint8_t* base, std::uint16_t offset, std::uint16_t stride,
                     std::size_t i) {
    // Copied bytewise because offset and stride need not leave the doubles aligned.
    double xyz[3];
    std::memcpy(xyz, base + offset + i * stride, sizeof xyz);
    return double3(xyz[0], xyz[1], xyz[2]);
}

std::uint16_t ReadIndex(const std::uint8_t* base, std::uint16_t offset, std::uint16_t stride,
                        std::size_t k) {
    std::uint16_t index;
    std::memcpy(&index, base + offset + k * stride, sizeof index);
    return index;
}

} // namespace

// --- free routines ----------------------------------------------------------------------------

int closestPointsOfSegments(const double3& a0, const double3& a1, const double3& b0,
                            const double3& b1, double3* pointOnA, double* paramOnA,
                            double3* pointOnB, double* paramOnB) {
    const double3 dA = a1 - a0;
    const double3 dB = b1 - b0;
    const double3 w = a0 - b0;
    const double m = dot(dB, dB);
    const double o = dot(dA, dB);
    // This is |dA|^2 |dB|^2 times the squared sine of the angle between them, so two segments of
    // length 1 count as parallel when less than about 1.8 degrees apart.
    const double den = dot(dA, dA) * m - o * o;
    const double wB = dot(w, dB);
    if (std::abs(den) < kEpsilon) {
        // Parallel lines have no single closest pair, so the outputs stay unwritten here. The left
        // side is the squared distance between the lines times m; lines that lie apart give -1.
        if (std::abs(dot(w, w) * m - wB * wB) >= kEpsilon) return -1;
        const double minA = std::min(a0.x, a1.x), maxA = std::max(a0.x, a1.x);
        const double minB = std::min(b0.x, b1.x), maxB = std::max(b0.x, b1.x);
        return (minA <= maxB && minB <= maxA) ? 2 : -1;
    }
    // Example: A from (0,0,0) to (2,0,0) and B from (1,-1,3) to (1,1,3) give m = 4, o = 0, den =
    // 16 and wB = 2, so s = 8 / 16 = 0.5 and u = 2 / 4 = 0.5; the points are (1,0,0) and (1,0,3).
    const double s = (o * wB - dot(w, dA) * m) / den;
    const double u = (s * o + wB) / m;
    if (pointOnA) *pointOnA = a0 + s * dA;
    if (pointOnB) *pointOnB = b0 + u * dB;
    if (paramOnA) *paramOnA = s;
    if (paramOnB) *paramOnB = u;
    // The parameters are not clamped: 0 means that a closest point lies outside its segment, yet
    // the outputs are set.
    const bool inside = s > -kEpsilon && s < 1.0 + kEpsilon && u > -kEpsilon && u < 1.0 + kEpsilon;
    return inside ? 1 : 0;
}

// Returns the squared distance from p to the unbounded line. For a line from (0,0,0) to (4,0,0)
// and p = (6,3,0), t is 24 / 16 = 1.5, the projection is (6,0,0) and the result is 9.
double closestPointOnLine(const double3& lineStart, const double3& lineEnd, const double3& p,
                          double3* projection, double* param) {
    const double3 d = lineEnd - lineStart;
    const double len2 = dot(d, d);
    double t = 0.0;
    // For a shorter line t stays 0, which avoids dividing by almost nothing and makes lineStart
    // the projection.
    if (len2 >= kEpsilon) t = dot(p - lineStart, d) / len2;
    const double3 x = lineStart + t * d;
    if (projection) *projection = x;
    if (param) *param = t;
    return Length2(p - x);
}

// Finds where the line through p and q crosses the triangle's plane, then requires that point to
// be on the inner side of all three edges. Either winding works, because n turns with it, and a
// point exactly on an edge is a hit. The outputs are written only on success.
bool intersectSegmentTriangle(const double3& a, const double3& b, const double3& c,
                              const double3& p, const double3& q, double3* hit, double* param) {
    const double3 n = cross(b - a, c - a);
    const double dn = dot(n, q - p);
    // n is not normalised, so dn grows with the triangle's area and the segment's length as well
    // as with the angle.
    if (std::abs(dn) < kEpsilon) return false;
    const double t = dot(n, a - p) / dn;
    // The negated form also rejects a NaN parameter.
    if (!(t > -kEpsilon && t < 1.0 + kEpsilon)) return false;
    const double3 x = p + t * (q - p);
    if (dot(cross(b - a, x - a), n) < 0.0) return false;
    if (dot(cross(c - b, x - b), n) < 0.0) return false;
    if (dot(cross(a - c, x - c), n) < 0.0) return false;
    if (hit) *hit = x;
    if (param) *param = t;
    return true;
}

// --- PickGeometry -----------------------------------------------------------------------------

PickGeometry::~PickGeometry() {
    for (auto* list : {&mVertexBuffers, &mIndexBuffers, &mTransformedVertices}) {
        for (PickBufferView& view : *list) {
            // Owned memory must come from the malloc family, as the transformed vertices from
            // calloc do.
            if (view.owned) std::free(view.data);
        }
    }
}

// Adds a record with a default transform. The reference points into mPrimitives and is valid only
// until the next record is added, so callers fill in the geometry at once.
PickPrimitive& PickGeometry::append(std::int16_t kind, std::int16_t priority) {
    PickPrimitive primitive;
    primitive.id = static_cast<std::int16_t>(mPrimitives.size());
    primitive.kind = kind;
    primitive.priority = priority;
    mPrimitives.push_back(primitive);
    mTransforms.push_back(PickTransform{});
    mRebuild = true;
    return mPrimitives.back();
}

void PickGeometry::addPoint(const double3& position, double tolerance, std::int16_t priority) {
    PickPrimitive& p = append(PickPrimitive::Point, priority);
    // Kept squared so that test can compare it with a squared distance without a root.
    p.point = {position, tolerance * tolerance};
}

void PickGeometry::addSegment(const double3& a, const double3& b, double tolerance,
                              std::int16_t priority) {
    PickPrimitive& p = append(PickPrimitive::Segment, priority);
    p.segment = {a, b, tolerance * tolerance};
}

void PickGeometry::addRectangle(const double3& centre, const double3& u, const double3& v,
                                std::int16_t priority) {
    PickPrimitive& p = append(PickPrimitive::Rectangle, priority);
    const double3 n = cross(u, v);
    const double len = std::sqrt(dot(n, n));
    // When u and v are parallel or zero, the zero normal makes test treat each ray as parallel, so
    // the rectangle is never hit.
    p.rectangle = {centre, u, v, len > 0.0 ? n / len : double3(0.0)};
}

void PickGeometry::addVolume(const mat4& clipMatrix, std::int16_t priority) {
    PickPrimitive& p = append(PickPrimitive::Volume, priority);
    p.volume.setFromMatrix(clipMatrix);
}

// Takes over the memory: the stored copy keeps the pointer and the caller's is cleared, so that
// the two do not both free it. The result is the number a mesh range uses to name this buffer.
std::uint16_t PickGeometry::addVertexBuffer(PickBufferView& view) {
    mVertexBuffers.push_back(view);
    view.data = nullptr;
    return static_cast<std::uint16_t>(mVertexBuffers.size() - 1);
}

std::uint16_t PickGeometry::addIndexBuffer(PickBufferView& view) {
    mIndexBuffers.push_back(view);
    view.data = nullptr;
    return static_cast<std::uint16_t>(mIndexBuffers.size() - 1);
}

// Both buffers must have been added before. A refused range returns false before anything is
// allocated or appended.
bool PickGeometry::addMesh(const PickMeshRange& range, std::int16_t priority) {
    if (range.vertexBuffer >= mVertexBuffers.size() || range.indexBuffer >= mIndexBuffers.size())
        return false;
    const PickBufferView& vb = mVertexBuffers[range.vertexBuffer];
    const PickBufferView& ib = mIndexBuffers[range.indexBuffer];
    if (vb.count == 0) return false;
    // A count of 0 stands for the whole index buffer, so it passes the check below only when
    // firstIndex is 0. Likewise a lastVertex of 0 stands for the buffer's last vertex.
    const std::uint64_t indexCount = range.indexCount ? range.indexCount : ib.count;
    const std::uint64_t lastVertex = range.lastVertex ? range.lastVertex : vb.count - 1;
    // Every index read and every vertex transformed must lie inside the buffers.
    if (range.firstIndex + indexCount > ib.count || lastVertex >= vb.count ||
        range.firstVertex > lastVertex) {
        return false;
    }
    const std::uint64_t vertices = lastVertex - range.firstVertex + 1;
    PickBufferView transformed;
    // Holds one slot for each vertex of the range: vertices 10 to 19 take ten slots, with vertex
    // 12 in slot 2. The slots stay zero until rebuild fills them.
    transformed.data = std::calloc(vertices, sizeof(double3));
    transformed.count = vertices;
    transformed.stride = sizeof(double3);
    transformed.owned = 1;
    mTransformedVertices.push_back(transformed);

    PickPrimitive& p = append(PickPrimitive::Mesh, priority);
    PickPrimitive::MeshData& m = p.mesh;
    m.vertexData = static_cast<const std::uint8_t*>(vb.data);
    m.vertexCount = vb.count;
    m.positionOffset = vb.offset;
    m.vertexStride = vb.stride;
    m.owned = vb.owned;
    m.indexData = static_cast<const std::uint8_t*>(ib.data) + 2 * range.firstIndex;
    m.indexCount = indexCount;
    m.indexOffset = ib.offset;
    m.indexStride = ib.stride ? ib.stride : 2;
    m.firstVertex = range.firstVertex;
    m.lastVertex = static_cast<std::uint16_t>(lastVertex);
    m.transformed = static_cast<double3*>(transformed.data);
    return true;
}

void PickGeometry::addPrimitive(const PickPrimitive& primitive) {
    mPrimitives.push_back(primitive);
    mRebuild = true;
}

// Replaces the earlier matrix rather than combining with it. An id of -1 sets every transform; any
// other id without a transform changes nothing and causes no rebuild.
void PickGeometry::setTransform(const mat4& matrix, int id) {
    const double s = std::sqrt(
            (Length2(matrix[0].xyz) + Length2(matrix[1].xyz) + Length2(matrix[2].xyz)) / 2.0);
    if (id == -1) {
        for (PickTransform& t : mTransforms) t = {matrix, s};
    } else if (id >= 0 && static_cast<std::size_t>(id) < mTransforms.size()) {
        mTransforms[id] = {matrix, s};
    } else {
        return;
    }
    mRebuild = true;
}

void PickGeometry::rebuild() {
    // Starting from the untouched records keeps transforms from piling up over repeated rebuilds.
    mWorking = mPrimitives;
    if (mPriorityOrder) {
        // Higher priorities come first and equal ones go by lower id; intersect relies on this
        // order when it returns the first hit.
        std::stable_sort(mWorking.begin(), mWorking.end(),
                         [](const PickPrimitive& a, const PickPrimitive& b) {
                             return a.priority != b.priority ? a.priority > b.priority
                                                             : a.id < b.id;
                         });
    }
    for (PickPrimitive& p : mWorking) {
        // A record added without a transform of its own (addPrimitive) keeps its geometry.
        if (p.id < 0 || static_cast<std::size_t>(p.id) >= mTransforms.size()) continue;
        const mat4& m = mTransforms[p.id].matrix;
        // Tolerances are stored squared, so their scale is squared too: a tolerance of 2 under a
        // scale of 3 goes from 4 to 36, which is 6 squared.
        const double s2 = mTransforms[p.id].toleranceScale * mTransforms[p.id].toleranceScale;
        switch (p.kind) {
        case PickPrimitive::Point:
            p.point.position = transformPoint(m, p.point.position);
            p.point.squaredTolerance *= s2;
            break;
        case PickPrimitive::Segment:
            p.segment.a = transformPoint(m, p.segment.a);
            p.segment.b = transformPoint(m, p.segment.b);
            p.segment.squaredTolerance *= s2;
            break;
        case PickPrimitive::Volume: p.volume.setFromMatrix(m * p.volume.matrix); break;
        case PickPrimitive::Rectangle: {
            const auto& r = p.rectangle;
            const double3 c = transformPoint(m, r.centre);
            // Transforming the tip and subtracting the new centre leaves the matrix's translation
            // out of the edge vector.
            const double3 u = transformPoint(m, r.centre + r.u) - c;
            const double3 v = transformPoint(m, r.centre + r.v) - c;
            const double3 n = cross(u, v);
            const double len = std::sqrt(dot(n, n));
            p.rectangle = {c, u, v, len > 0.0 ? n / len : double3(0.0)};
            break;
        }
        case PickPrimitive::Mesh: {
            const auto& mesh = p.mesh;
            // The copied record still points to the shared vertex array, which is refilled from
            // the source positions each time.
            for (std::size_t i = mesh.firstVertex; i <= mesh.lastVertex; ++i) {
                mesh.transformed[i - mesh.firstVertex] =
                        transformPoint(m, ReadPosition(mesh.vertexData, mesh.positionOffset,
                                                       mesh.vertexStride, i));
            }
            break;
        }
        default: break;
        }
    }
    mRebuild = false;
}

// Expects a record from mWorking after a rebuild. hit and distance may be written even when the
// result is false, so callers must go by the result.
bool PickGeometry::test(const PickPrimitive& p, const double3& start, const double3& end,
                        double3& hit, double& distance) const {
    switch (p.kind) {
    case PickPrimitive::Point: {
        double3 x;
        const double d2 = closestPointOnLine(start, end, p.point.position, &x, nullptr);
        hit = x;
        distance = std::sqrt(Length2(x - start));
        // The comparison is strict, so a tolerance of 0 never hits, even when the ray passes
        // exactly through the point.
        return p.point.squaredTolerance > d2;
    }
    case PickPrimitive::Segment: {
        double3 onA(0.0), onB(0.0);
        const int r = closestPointsOfSegments(p.segment.a, p.segment.b, start, end, &onA, nullptr,
                                              &onB, nullptr);
        hit = (r == 0 || r == 1) ? onA : double3(0.0);
        distance = std::sqrt(Length2(onB - start));
        // Only a closest pair inside both segments can hit. The distance above is measured to the
        // point on the ray, while hit is the point on the stored segment.
        return r == 1 && p.segment.squaredTolerance > Length2(onA - onB);
    }
    case PickPrimitive::Volume: {
        ClipResult result;
        double3 s = start;
        if (!clipSegmentByPlanes(p.volume, result, start, end, &s, nullptr) || !(result.t0 > 0.0))
            return false;
        hit = s;
        distance = std::sqrt(Length2(s - start));
        return true;
    }
    case PickPrimitive::Rectangle: {
        const auto& r = p.rectangle;
        const double d = dot(r.normal, end - start);
        // The normal has unit length, so d is how far the ray travels across the plane.
        if (std::abs(d) < kEpsilon) {
            hit = double3(0.0);
            return false;
        }
        const double t = dot(r.normal, r.centre - start) / d;
        const double3 x = start + t * (end - start);
        hit = x;
        distance = std::sqrt(Length2(x - start));
        if (!(t > -kEpsilon && t < 1.0 + kEpsilon)) return false;
        const double3 rel = x - r.centre;
        // u and v reach from the centre to the edges. With u = (2,0,0), an offset of 1.5 along x
        // gives 3 <= 4 and is inside; 2.5 gives 5 and is outside.
        return std::abs(dot(rel, r.u)) <= Length2(r.u) && std::abs(dot(rel, r.v)) <= Length2(r.v);
    }
    case PickPrimitive::Mesh: {
        const auto& m = p.mesh;
        const std::uint64_t vertices = std::uint64_t(m.lastVertex) - m.firstVertex + 1;
        bool found = false;
        double best = 0.0;
        // One or two indices left over at the end form no triangle and are ignored.
        for (std::uint64_t k = 0; k + 3 <= m.indexCount; k += 3) {
            std::uint64_t v[3];
            bool valid = true;
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t index =
                        ReadIndex(m.indexData, m.indexOffset, m.indexStride, k + c);
                // Indices below the first vertex or past the range name no transformed vertex.
                if (index < m.firstVertex || std::uint64_t(index - m.firstVertex) >= vertices)
                    valid = false;
                // This wraps for an index below firstVertex, which does no harm because the
                // triangle is then skipped before v is used.
                v[c] = index - m.firstVertex;
            }
            if (!valid) continue;
            double3 x;
            if (!intersectSegmentTriangle(m.transformed[v[0]], m.transformed[v[1]],
                                          m.transformed[v[2]], start, end, &x, nullptr)) {
                continue;
            }
            const double d = std::sqrt(Length2(x - start));
            // The triangle nearest to start wins, whatever its place in the index buffer; on a tie
            // the earlier one stays.
            if (!found || d < best) {
                found = true;
                best = d;
                hit = x;
            }
        }
        distance = best;
        return found;
    }
    default: return false;
    }
}

// With an id, only that record is tested and the id is returned even when the ray misses; -1 then
// means that no record has it. With -1, all records compete and the result is the id of the one
// hit, or -1.
int PickGeometry::intersect(const double3& rayStart, const double3& rayEnd, double3* hit, int id) {
    if (mRebuild) rebuild();
    if (id != -1) {
        for (const PickPrimitive& p : mWorking) {
            if (p.id != id) continue;
            double3 point(0.0);
            double distance = 0.0;
            const bool hitIt = test(p, rayStart, rayEnd, point, distance);
            // For these kinds the computed point is passed on even after a miss; a missed volume
            // or mesh leaves the caller's hit unchanged.
            const bool always = p.kind == PickPrimitive::Point ||
                                p.kind == PickPrimitive::Segment ||
                                p.kind == PickPrimitive::Rectangle;
            if (hit && (always || hitIt)) *hit = point;
            return id;
        }
        return -1;
    }
    int kept = -1;
    double keptDistance = 0.0;
    double3 keptPoint(0.0);
    for (const PickPrimitive& p : mWorking) {
        double3 point(0.0);
        double distance = 0.0;
        if (!test(p, rayStart, rayEnd, point, distance)) continue;
        // The records are sorted by priority here, so the first hit is final even if a later
        // record lies nearer.
        if (mPriorityOrder) {
            if (hit) *hit = point;
            return p.id;
        }
        // Hits at distances 5, 3 and 3 keep the second record, because an equal distance does not
        // replace the one kept.
        if (kept == -1 || distance < keptDistance) {
            kept = p.id;
            keptDistance = distance;
            keptPoint = point;
        }
    }
    if (kept != -1 && hit) *hit = keptPoint;
    return kept;
}

} // namespace Tarn
