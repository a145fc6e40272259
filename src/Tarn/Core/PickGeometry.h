#pragma once

#include "Tarn/Core/Frustum.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace Tarn {

/// A view of elements in memory: count elements of `stride` bytes, the wanted value `offset`
/// bytes into each. With `owned` set the pick geometry frees `data` with free().
struct PickBufferView {
    void* data = nullptr;
    std::uint64_t count = 0;
    std::uint16_t offset = 0;
    std::uint16_t stride = 0;
    std::uint8_t owned = 0;
};

/// The range of a mesh primitive: vertex and index buffer indices, first index and index count
/// (0 = the whole index buffer), first and last vertex (last 0 = the vertex buffer's last).
struct PickMeshRange {
    std::uint16_t vertexBuffer = 0;
    std::uint16_t indexBuffer = 0;
    std::uint16_t firstIndex = 0;
    std::uint16_t indexCount = 0;
    std::uint16_t firstVertex = 0;
    std::uint16_t lastVertex = 0;
};

/// A primitive's own transform and the scale its tolerances follow.
struct PickTransform {
    filament::math::mat4 matrix;
    double toleranceScale = 1.0;
};

/// One pickable primitive. The member used depends on `kind`.
struct PickPrimitive {
    enum Kind : std::int16_t { Point = 0, Segment = 1, Volume = 2, Rectangle = 3, Mesh = 4 };

    struct PointData {
        filament::math::double3 position;
        double squaredTolerance = 0.0;
    };
    struct SegmentData {
        filament::math::double3 a;
        filament::math::double3 b;
        double squaredTolerance = 0.0;
    };
    struct RectangleData {
        filament::math::double3 centre;
        filament::math::double3 u;
        filament::math::double3 v;
        filament::math::double3 normal;
    };
    /// Positions are three doubles at data + positionOffset + i x stride; indices unsigned
    /// 16-bit at indexData + indexOffset + k x indexStride, counted from firstVertex.
    struct MeshData {
        const std::uint8_t* vertexData = nullptr;
        std::uint64_t vertexCount = 0;
        std::uint16_t positionOffset = 0;
        std::uint16_t vertexStride = 0;
        std::uint8_t owned = 0;
        const std::uint8_t* indexData = nullptr;
        std::uint64_t indexCount = 0;
        std::uint16_t indexOffset = 0;
        std::uint16_t indexStride = 0;
        std::uint16_t firstVertex = 0;
        std::uint16_t lastVertex = 0;
        filament::math::double3* transformed = nullptr;
    };

    PointData point;
    SegmentData segment;
    Frustum volume;
    RectangleData rectangle;
    MeshData mesh;
    std::int16_t id = 0;
    std::int16_t kind = Point;
    std::int16_t priority = 0;
};

/**
 * A set of pickable primitives (points, segments, convex volumes, flat rectangles and triangle
 * meshes), each with an id (its number in order of addition), a priority and a transform of
 * its own, answering which primitive a pick segment hits and where.
 *
 * The pick segment runs from its start (parameter 0) to its end (1), both world points. The
 * primitives are transformed lazily: any add or transform change marks the working copy stale and
 * the next intersect rebuilds it once. At most 32,767 primitives. Main thread only.
 */
class PickGeometry {
public:
    using double3 = filament::math::double3;
    using mat4 = filament::math::mat4;

    PickGeometry() = default;
    PickGeometry(const PickGeometry&) = delete;
    PickGeometry& operator=(const PickGeometry&) = delete;
    ~PickGeometry();

    void addPoint(const double3& position, double tolerance, std::int16_t priority);
    void addSegment(const double3& a, const double3& b, double tolerance, std::int16_t priority);
    void addRectangle(const double3& centre, const double3& u, const double3& v,
                      std::int16_t priority);
    /// A convex volume: the points the matrix maps into the clip cube.
    void addVolume(const mat4& clipMatrix, std::int16_t priority);
    /// Takes over the view's data (the caller's pointer is cleared); returns its index.
    std::uint16_t addVertexBuffer(PickBufferView& view);
    std::uint16_t addIndexBuffer(PickBufferView& view);
    /// A triangle mesh over two added buffers; false (nothing added) for a range outside them.
    bool addMesh(const PickMeshRange& range, std::int16_t priority);
    /// Appends a record unchanged (id, kind and priority included) with no transform of its own.
    void addPrimitive(const PickPrimitive& primitive);

    /// Sets the transform of primitive id, or of every primitive with id -1. The tolerance scale
    /// is sqrt((|c0|^2 + |c1|^2 + |c2|^2) / 2) of the matrix's first three columns.
    void setTransform(const mat4& matrix, int id);

    /// Orders the primitives by priority (higher first, then by id) and answers the first hit.
    void setPriorityOrder(bool on) {
        mPriorityOrder = on;
        mRebuild = true;
    }

    /**
     * With id -1: the id of the primitive hit nearest to the start (the first of equal
     * distances; with priority order, the first hit in that order), or -1; `hit` (optional)
     * receives the hit point. With another id: that primitive alone is tested and its id is
     * answered even on a miss (-1 when no primitive has it), so that a drag keeps following
     * its handle; `hit` receives its closest point or plane point.
     */
    int intersect(const double3& rayStart, const double3& rayEnd, double3* hit, int id);

    std::size_t primitiveCount() const noexcept { return mPrimitives.size(); }
    const std::vector<PickPrimitive>& primitives() const noexcept { return mPrimitives; }

private:
    PickPrimitive& append(std::int16_t kind, std::int16_t priority);
    void rebuild();
    bool test(const PickPrimitive& p, const double3& start, const double3& end, double3& hit,
              double& distance) const;

    std::vector<PickPrimitive> mPrimitives;
    std::vector<PickPrimitive> mWorking;
    std::vector<PickTransform> mTransforms;
    std::vector<PickBufferView> mVertexBuffers;
    std::vector<PickBufferView> mIndexBuffers;
    std::vector<PickBufferView> mTransformedVertices;
    bool mPriorityOrder = false;
    bool mRebuild = true;
};

/**
 * Closest points of segment A (a0 -> a1) and segment B (b0 -> b1). Returns 1 when both
 * parameters lie within [-e, 1 + e] (e = 2^-10), 0 when the closest points of the two lines lie
 * outside either segment, 2 for collinear segments whose x extents overlap, -1 for parallel
 * segments on different lines or collinear ones apart. The outputs (each optional) are written
 * for 0 and 1 only.
 */
int closestPointsOfSegments(const filament::math::double3& a0, const filament::math::double3& a1,
                            const filament::math::double3& b0, const filament::math::double3& b1,
                            filament::math::double3* pointOnA, double* paramOnA,
                            filament::math::double3* pointOnB, double* paramOnB);

/// Projection of p onto the unbounded line through the two points (the start when the line is
/// shorter than 2^-10 squared); returns the squared distance from p to the projection.
double closestPointOnLine(const filament::math::double3& lineStart,
                          const filament::math::double3& lineEnd, const filament::math::double3& p,
                          filament::math::double3* projection, double* param);

/// Segment p -> q against triangle ABC (either side; points on an edge count).
bool intersectSegmentTriangle(const filament::math::double3& a, const filament::math::double3& b,
                              const filament::math::double3& c, const filament::math::double3& p,
                              const filament::math::double3& q, filament::math::double3* hit,
                              double* param);

} // namespace Tarn
