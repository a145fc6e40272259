/*
 * Generates simple solids as positions and index triples, then appends them to one shared vertex
 * and index list with a draw command per shape. A generator overwrites the current shape, so
 * addTriangles or the view copies must run before the next one. The shape goes straight to
 * appendTriangles, or through the prepared arrays when a transform or the spare flag is given.
 * Later calls can join neighbouring commands, move the vertices of one command, or copy the
 * finished lists to another mesh. The free functions supply the rotations and colour arithmetic.
 */
#include "Tarn/Core/GizmoMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Tarn {

using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;
using filament::math::mat4f;
using filament::math::quatf;

namespace {

constexpr float kTwoPi = 6.2831853071795864769f;
constexpr float kNear = 1.0f / 1024.0f;

// Replaces the contents byte for byte, so T must be trivially copyable. An empty source skips the
// memcpy, whose pointers might be null.
template <typename T> void CopyArray(PodArray<T>& to, const PodArray<T>& from) {
    to.clear();
    if (from.count) std::memcpy(to.grow(from.count), from.data, from.count * sizeof(T));
}

void* CopyBytes(const void* data, std::size_t bytes) {
    // At least one byte is requested because malloc(0) may return null, which would look like a
    // failed allocation. The caller owns the block and must release it with free.
    void* copy = std::malloc(bytes ? bytes : 1);
    if (!copy) throw std::bad_alloc();
    if (bytes) std::memcpy(copy, data, bytes);
    return copy;
}

} // namespace

float3 rotateByQuaternion(const quatf& q, const float3& v) {
    // v + 2w(u x v) + 2u x (u x v), u the vector part.
    const float3 u(q.x, q.y, q.z);
    // Valid for unit quaternions only. A quarter turn about z has w = u.z = 0.7071; for v =
    // (1,0,0), t is (0,1.4142,0), w t is (0,1,0) and u x t is (-1,0,0), which sums to (0,1,0).
    const float3 t = 2.0f * cross(u, v);
    return v + q.w * t + cross(u, t);
}

quatf quaternionFromAxisAngle(const float3& axis, float angle) {
    const float l = std::sqrt(dot(axis, axis));
    // An axis of length zero falls back to z, so the result is still a unit quaternion and no
    // division by zero occurs.
    const float3 n = l > 0.0f ? axis / l : float3(0.0f, 0.0f, 1.0f);
    const float s = std::sin(angle * 0.5f);
    return quatf(std::cos(angle * 0.5f), n.x * s, n.y * s, n.z * s);
}

int rotationBetween(const float3& a, const float3& b, float& angle, float3& axis) {
    const float d = dot(a, b);
    // The raw dot product is compared with 1 and -1, so the inputs are expected to have unit
    // length. Both early returns leave axis unwritten, since the cross product is close to zero
    // there; callers must test the return value before using it.
    if (std::abs(d - 1.0f) < kNear) {
        angle = 0.0f;
        return 1;
    }
    if (std::abs(d + 1.0f) < kNear) {
        angle = 3.14159265358979f;
        return -1;
    }
    float h = dot(a, a) * dot(b, b);
    if (std::abs(h - 1.0f) >= kNear) h = std::sqrt(h);
    // Rounding can push the quotient just past 1 or -1, where acos would give NaN.
    angle = std::acos(std::clamp(d / h, -1.0f, 1.0f));
    axis = cross(a, b) / h;
    return 0;
}

void appendQuadIndices(PodArray<std::uint16_t>& indices, std::uint16_t a, std::uint16_t b,
                       std::uint16_t c, std::uint16_t d) {
    // The shared edge b-c is walked in opposite directions by the two triangles, so both face the
    // same way.
    std::uint16_t* out = indices.grow(6);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = c;
    out[4] = b;
    out[5] = d;
}

std::uint32_t scaleColorWord(std::uint32_t word, float f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The clamp keeps a byte from spilling into its neighbour: 200 times 1.5 is 300 and
        // becomes 255, while 101 times 0.5 is 50.5 and becomes 50.
        const float v = std::min(std::max(float((word >> shift) & 0xffu) * f, 0.0f), 255.0f);
        out |= std::uint32_t(v) << shift;
    }
    return out;
}

std::uint32_t linearColorWord(std::uint32_t word) {
    std::uint32_t out = word & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = double((word >> shift) & 0xffu) / 255.0;
        // Adding 0.5 before truncation rounds to nearest: a byte of 128 gives about 55.98 and is
        // stored as 56.
        out |= std::uint32_t(std::trunc(std::pow(c, 2.2) * 255.0 + 0.5)) << shift;
    }
    return out;
}

// --- building --------------------------------------------------------------------------------

CanvasDrawCommand* GizmoMesh::addTriangles(filament::MaterialInstance* material,
                                           const mat4f* transform, bool spare,
                                           const std::uint32_t* color) {
    // With nothing to change, the shape arrays are read in place. The spare flag forces the longer
    // route through the prepared arrays even without a transform.
    if (!transform && !spare) {
        return appendTriangles(shapePositions.data, shapePositions.count, shapeIndices.data,
                               shapeIndices.count, material, color);
    }
    preparedPositions.clear();
    float3* out = preparedPositions.grow(shapePositions.count);
    for (std::size_t i = 0; i < shapePositions.count; ++i) {
        out[i] = shapePositions[i];
        if (transform) {
            const float4 p = *transform * float4(shapePositions[i], 1.0f);
            // The shape itself stays untransformed, so positionsView called afterwards still
            // returns the original positions.
            out[i] = p.xyz / p.w;
        }
    }
    CopyArray(preparedIndices, shapeIndices);
    if (spare) {
        sparePositions.clear();
        spareIndices.clear();
    }
    return appendTriangles(preparedPositions.data, preparedPositions.count, preparedIndices.data,
                           preparedIndices.count, material, color);
}

CanvasDrawCommand* GizmoMesh::appendTriangles(const float3* positions, std::size_t count,
                                              const std::uint16_t* triangleIndices,
                                              std::size_t indexCount,
                                              filament::MaterialInstance* material,
                                              const std::uint32_t* color) {
    // Both offsets are taken before the arrays grow; they are where the new vertices and indices
    // begin.
    const std::size_t base = vertices.count;
    const std::size_t first = indices.count;
    const std::size_t triangles = indexCount / 3;
    GizmoVertex* added = vertices.grow(count);
    // Vertices no triangle uses keep zeros rather than stale memory (the content hash reads them).
    if (count) std::memset(static_cast<void*>(added), 0, count * sizeof(GizmoVertex));
    // Integer division has dropped an incomplete last triple, so 3 * triangles may be less than
    // indexCount.
    std::uint16_t* out = indices.grow(3 * triangles);
    for (std::size_t k = 0; k < 3 * triangles; ++k) {
        const std::uint16_t i = triangleIndices[k];
        // Vertices are filled through the indices, so a shared vertex is written several times
        // with the same values. Each index must be below count, as it addresses both the source
        // and the new vertices.
        GizmoVertex& v = vertices[base + i];
        v.position = positions[i];
        if (color) v.color = *color;
        // The cast keeps 16 bits, so base + i must stay below 65,536.
        out[k] = static_cast<std::uint16_t>(base + i);
    }
    // Vertices appended without triangles remain in the mesh, but no command refers to them and
    // the caller gets null.
    if (count == 0 || triangles == 0) return nullptr;
    commands.push(CanvasDrawCommand{first, 3 * triangles, base, vertices.count - 1, 4, material});
    // The pointer refers into the command array, where a later mergeCommands shifts entries; use
    // it before the array changes.
    return &commands.back();
}

bool GizmoMesh::mergeCommands(std::size_t i) {
    if (commands.count < 2 || i + 1 >= commands.count) return false;
    CanvasDrawCommand& a = commands[i];
    const CanvasDrawCommand& b = commands[i + 1];
    // Touching index ranges let one command draw both shapes without reordering any indices.
    if (a.materialInstance != b.materialInstance || a.primitiveType != b.primitiveType ||
        a.indexOffset + a.indexCount != b.indexOffset) {
        return false;
    }
    a.indexCount += b.indexCount;
    // minVertex stays that of the first command, as appended shapes have rising vertex ranges. A
    // box (indices 0 to 35, vertices 0 to 7) and a quad (indices 36 to 41, vertices 8 to 11)
    // become 42 indices over vertices 0 to 11.
    a.maxVertex = b.maxVertex;
    // Source and destination overlap, hence memmove. Later commands move down by one, so their
    // numbers change, and with them the match to pick primitives.
    std::memmove(static_cast<void*>(commands.data + i + 1), commands.data + i + 2,
                 (commands.count - i - 2) * sizeof(CanvasDrawCommand));
    --commands.count;
    return true;
}

void GizmoMesh::transformGroup(std::size_t i, const mat4& m) {
    if (i >= commands.count) return;
    const CanvasDrawCommand& c = commands[i];
    // maxVertex is inclusive. The whole range moves, including vertices that no triangle uses.
    for (std::size_t v = c.minVertex; v <= c.maxVertex && v < vertices.count; ++v) {
        float3& p = vertices[v].position;
        // The arithmetic runs in double and is narrowed only when stored, so that float rounding
        // enters once per call.
        const double4 q = m * double4(double3(p), 1.0);
        p = float3(q.xyz / q.w);
    }
}

// The shape, prepared and spare arrays are left alone. Commands are copied bytewise, so both
// meshes point to the same material instances.
void GizmoMesh::copyFrom(const GizmoMesh& other) {
    CopyArray(vertices, other.vertices);
    CopyArray(indices, other.indices);
    CopyArray(commands, other.commands);
}

PickBufferView GizmoMesh::positionsView() const {
    PickBufferView view;
    // A copy is handed out because the next generator call overwrites the shape arrays; owned = 1
    // marks the block as belonging to the view.
    view.data = CopyBytes(shapePositions.data, shapePositions.count * sizeof(float3));
    view.count = shapePositions.count;
    view.stride = sizeof(float3);
    view.owned = 1;
    return view;
}

PickBufferView GizmoMesh::indicesView() const {
    PickBufferView view;
    view.data = CopyBytes(shapeIndices.data, shapeIndices.count * sizeof(std::uint16_t));
    view.count = shapeIndices.count;
    view.stride = sizeof(std::uint16_t);
    view.owned = 1;
    return view;
}

PickBufferView toDoublePositions(const PickBufferView& view) {
    PickBufferView out;
    auto* doubles = static_cast<double3*>(
            std::malloc(std::max<std::size_t>(1, view.count) * sizeof(double3)));
    if (!doubles) throw std::bad_alloc();
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    for (std::uint64_t i = 0; i < view.count; ++i) {
        float3 p;
        // Copying bytes avoids any demand on the alignment of offset and stride. The input view is
        // only read and stays with its holder.
        std::memcpy(&p, bytes + view.offset + i * view.stride, sizeof p);
        doubles[i] = double3(p);
    }
    out.data = doubles;
    out.count = view.count;
    out.stride = sizeof(double3);
    out.owned = 1;
    return out;
}

GizmoBounds GizmoMesh::indexedBounds(const void* positions, const std::uint16_t* list,
                                     std::size_t count, std::size_t stride) {
    // With no index the loop never runs, so the centre comes out as zero and the half extent as
    // negative infinity; callers should check for an empty list.
    float3 lo(FLT_MAX), hi(-FLT_MAX);
    const auto* bytes = static_cast<const std::uint8_t*>(positions);
    for (std::size_t k = 0; k < count; ++k) {
        float3 p;
        std::memcpy(&p, bytes + stride * list[k], sizeof p);
        lo = min(lo, p);
        hi = max(hi, p);
    }
    return GizmoBounds{(hi + lo) / 2.0f, (hi - lo) / 2.0f};
}

// --- shapes ----------------------------------------------------------------------------------

void GizmoMesh::resetShape() {
    shapePositions.clear();
    shapeIndices.clear();
}

// Appends n points to the shape without clearing it, counter-clockwise as seen from the tip of d,
// which must have unit length.
void GizmoMesh::circlePoints(const float3& c, const float3& d, float radius, std::uint16_t n) {
    float angle = 0.0f;
    float3 axis(0.0f);
    float3 s0(0.0f, 1.0f, 0.0f);
    if (rotationBetween(float3(0.0f, 0.0f, 1.0f), d, angle, axis) == 0) {
        // The rotation that takes z to d also takes y to a direction perpendicular to d. When d is
        // close to z or -z, y itself already serves.
        s0 = rotateByQuaternion(quaternionFromAxisAngle(axis, angle), s0);
    }
    const float step = kTwoPi / float(n);
    const quatf turn = quaternionFromAxisAngle(d, step);
    // Even counts start half a step back so that the points sit symmetric about s0.
    float3 s = (n % 2 == 0) ? rotateByQuaternion(quaternionFromAxisAngle(d, -0.5f * step), s0) : s0;
    float3* out = shapePositions.grow(n);
    for (std::uint16_t k = 0; k < n; ++k) {
        out[k] = c + radius * s;
        s = rotateByQuaternion(turn, s);
    }
}

void GizmoMesh::boxCorners(const float3& c, const float3& h) {
    resetShape();
    float3* out = shapePositions.grow(8);
    // Corner numbers are bit patterns: bit 0 is high x, bit 1 high y and bit 2 low z. The table in
    // boxIndices depends on this.
    for (int layer = 0; layer < 2; ++layer) {
        const float z = layer == 0 ? c.z + h.z : c.z - h.z;
        out[4 * layer + 0] = float3(c.x - h.x, c.y - h.y, z);
        out[4 * layer + 1] = float3(c.x + h.x, c.y - h.y, z);
        out[4 * layer + 2] = float3(c.x - h.x, c.y + h.y, z);
        out[4 * layer + 3] = float3(c.x + h.x, c.y + h.y, z);
    }
}

void GizmoMesh::boxIndices() {
    shapeIndices.clear();
    // With positive half extents every face winds counter-clockwise seen from outside. Call
    // boxCorners first, because it empties the index array as well.
    static constexpr std::uint16_t kQuads[6][4] = {{0, 1, 2, 3}, {6, 7, 4, 5}, {4, 0, 6, 2},
                                                   {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}};
    for (const auto& q : kQuads) appendQuadIndices(shapeIndices, q[0], q[1], q[2], q[3]);
}

void GizmoMesh::quadCorners(const float3& c, const float3& u, const float3& v) {
    resetShape();
    float3* out = shapePositions.grow(4);
    // The order matches quadIndices, whose triangles then face along u x v.
    out[0] = c - v - u;
    out[1] = c - v + u;
    out[2] = c + v - u;
    out[3] = c + v + u;
}

void GizmoMesh::quadIndices() {
    shapeIndices.clear();
    appendQuadIndices(shapeIndices, 0, 1, 2, 3);
}

namespace {
void PushTriangle(PodArray<std::uint16_t>& out, int a, int b, int c) {
    std::uint16_t* p = out.grow(3);
    p[0] = static_cast<std::uint16_t>(a);
    p[1] = static_cast<std::uint16_t>(b);
    p[2] = static_cast<std::uint16_t>(c);
}
} // namespace

// Positions 0 to n-1 form the base circle and n to 2n-1 the top, so n = 8 gives 16 positions and
// 28 triangles. The two ends must differ, as the axis is divided by its length.
void GizmoMesh::cylinder(const float3& b, const float3& t, float radius, std::uint16_t n) {
    resetShape();
    const float3 axis = t - b;
    circlePoints(b, axis / std::sqrt(dot(axis, axis)), radius, n);
    float3* top = shapePositions.grow(n);
    for (int i = 0; i < n; ++i) top[i] = shapePositions[i] + axis;
    // The base fan runs backwards so that it faces away from the top.
    for (int i = 0; i + 2 < n; ++i) PushTriangle(shapeIndices, 0, i + 2, i + 1);
    for (int i = 0; i + 2 < n; ++i) PushTriangle(shapeIndices, n, n + i + 1, n + i + 2);
    for (int i = 0; i + 1 < n; ++i) {
        PushTriangle(shapeIndices, i, i + 1, n + i);
        PushTriangle(shapeIndices, n + i, i + 1, n + i + 1);
    }
    // The last side quad wraps from point n-1 back to point 0.
    PushTriangle(shapeIndices, n - 1, 0, 2 * n - 1);
    PushTriangle(shapeIndices, 2 * n - 1, 0, n);
}

void GizmoMesh::cone(const float3& b, const float3& apex, float radius, std::uint16_t n) {
    resetShape();
    const float3 axis = apex - b;
    circlePoints(b, axis / std::sqrt(dot(axis, axis)), radius, n);
    // The apex follows the circle and so has index n, which the side triangles share. As in
    // cylinder, the base fan is reversed to face outward.
    shapePositions.push(apex);
    for (int i = 0; i + 2 < n; ++i) PushTriangle(shapeIndices, 0, i + 2, i + 1);
    for (int i = 0; i + 1 < n; ++i) PushTriangle(shapeIndices, i, i + 1, n);
    PushTriangle(shapeIndices, n - 1, 0, n);
}

void GizmoMesh::disc(const float3& c, const float3& d, float radius, std::uint16_t n) {
    resetShape();
    circlePoints(c, d, radius, n);
    for (int i = 0; i + 2 < n; ++i) PushTriangle(shapeIndices, 0, i + 1, i + 2);
}

void GizmoMesh::ring(const float3& c, const float3& a, float radius, float w, std::uint16_t m,
                     std::uint16_t n, float a0, float a1) {
    resetShape();
    float3 start(1.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    float3 axis(0.0f);
    // The unit axis is compared with y, whose matching start direction is x. Turning x by the same
    // rotation keeps it perpendicular to the axis; an axis near -y starts from -x instead.
    const int relation = rotationBetween(float3(0.0f, 1.0f, 0.0f), a, angle, axis);
    if (relation == 0) {
        start = rotateByQuaternion(quaternionFromAxisAngle(axis, angle), start);
    } else if (relation < 0) {
        start = float3(-1.0f, 0.0f, 0.0f);
    }
    float3 rho = rotateByQuaternion(quaternionFromAxisAngle(a, a0), start) * radius;
    // The step is signed, so an end angle below the start angle sweeps the other way.
    const quatf step = quaternionFromAxisAngle(a, (a1 - a0) / float(m));

    // The cross-section: a flat band for two sides, else a circle of the tube's radius.
    PodArray<float> e, f;
    float* ev = e.grow(n);
    float* fv = f.grow(n);
    if (n == 2) {
        // ev is the offset away from the centre and fv the offset along the axis, so the band lies
        // flat between radius - w and radius + w.
        ev[0] = -w, fv[0] = 0.0f;
        ev[1] = w, fv[1] = 0.0f;
    } else {
        const float h = (n % 2 == 0) ? 0.5f : 0.0f;
        for (int j = 0; j < n; ++j) {
            const float phi = (float(j) - h) * kTwoPi / float(n);
            ev[j] = -w * std::sin(phi);
            fv[j] = w * std::cos(phi);
        }
    }
    // There are m + 1 sections for m steps. A full turn therefore has its first and last section
    // in the same place as separate vertices: m = 32 and n = 8 give 264 positions and 512
    // triangles.
    float3* out = shapePositions.grow(std::size_t(m + 1) * n);
    for (int i = 0; i <= m; ++i) {
        // rho has length radius, so this is a unit vector; the radius must not be zero.
        const float3 outward = rho / radius;
        for (int j = 0; j < n; ++j) out[i * n + j] = c + rho + outward * ev[j] + a * fv[j];
        rho = rotateByQuaternion(step, rho);
    }
    for (int i = 0; i < m; ++i) {
        const int C = i * n;
        for (int j = 0; j + 1 < n; ++j) {
            PushTriangle(shapeIndices, C + j, C + j + 1, C + j + n);
            PushTriangle(shapeIndices, C + j + n, C + j + 1, C + j + n + 1);
        }
        // A tube's cross-section is a closed loop and needs a quad from its last side to its
        // first. A band has just two edges and is complete without it. Neither gets end caps.
        if (n > 2) {
            PushTriangle(shapeIndices, C + n - 1, C, C + 2 * n - 1);
            PushTriangle(shapeIndices, C + 2 * n - 1, C, C + n);
        }
    }
}

} // namespace Tarn
