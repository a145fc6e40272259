#pragma once

#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Core/PodArray.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>

namespace filament {
class MaterialInstance;
}

namespace Tarn {

struct Frustum;

/// One draw command of a canvas buffer: a range of indices drawn with one material instance.
struct CanvasDrawCommand {
    std::uint64_t indexOffset = 0;
    std::uint64_t indexCount = 0;
    std::uint64_t minVertex = 0;
    std::uint64_t maxVertex = 0;    // inclusive
    std::int32_t primitiveType = 0; // Filament primitive type: 0 points, 4 triangles
    filament::MaterialInstance* materialInstance = nullptr; // not owned
};

/// The vertex layouts of the canvas, with their strides in bytes.
enum class CanvasLayout : std::uint8_t { Image, Triangle, Line, Point, Glyph };
std::uint32_t canvasLayoutStride(CanvasLayout layout) noexcept;

// The vertex records of the layouts (colours are colour words, red in the low byte).
struct CanvasImageVertex {
    float position[3];
    float uv[2];
    std::uint32_t color;
};
struct CanvasTriangleVertex {
    float position[3];
    std::uint32_t color;
};
/// Lines (CUSTOM0 = unit direction and length, CUSTOM1 = width, dash, gap, speed bytes) and
/// points (CUSTOM0 = size, border width, shape, rotation, CUSTOM1 = border colour).
struct CanvasLineVertex {
    float position[3];
    std::uint32_t color;
    float custom0[4];
    std::uint32_t custom1;
};
using CanvasPointVertex = CanvasLineVertex;
struct CanvasGlyphVertex {
    float position[3];
    float uv[2];
    std::uint32_t color;
    float custom0[4];
    std::uint32_t custom1;
    std::uint32_t custom2;
    std::uint32_t custom3;
};

/// One piece of split geometry: a range of double points and, optionally, of indices.
struct CanvasRun {
    const PodArray<filament::math::double3>* points = nullptr;
    std::size_t firstPoint = 0;
    std::size_t pointCount = 0;
    const PodArray<std::uint32_t>* indices = nullptr;
    std::size_t firstIndex = 0;
    std::size_t indexCount = 0;

    const filament::math::double3* pointData() const { return points->data + firstPoint; }
    const std::uint32_t* indexData() const {
        return indices && indexCount ? indices->data + firstIndex : nullptr;
    }
};

/**
 * The builder record of one vertex layout in one canvas layer: vertices, indices and draw
 * commands, plus scratch arrays for shape tessellation, transforms and clipping. Every array
 * grows like a PodArray and is only emptied (never shrunk) between frames.
 *
 * The appenders write without transform or clipping; the add operations apply an optional
 * transform (points become M (p, 1) divided by w) and, except for triangles, an optional clip
 * volume. A line segment is four identical vertices that the line material expands into a
 * screen-facing quad; a point is one vertex that the point material draws as a sprite.
 */
class CanvasBuffer {
public:
    using double3 = filament::math::double3;
    using float3 = filament::math::float3;
    using mat4 = filament::math::mat4;
    using MaterialInstance = filament::MaterialInstance;

    explicit CanvasBuffer(CanvasLayout layout = CanvasLayout::Triangle);
    CanvasBuffer(CanvasBuffer&& other) noexcept;
    CanvasBuffer& operator=(CanvasBuffer&& other) noexcept;
    ~CanvasBuffer();

    CanvasLayout layout() const noexcept { return mLayout; }
    std::uint32_t stride() const noexcept { return mStride; }

    // --- vertices -------------------------------------------------------------------------
    std::size_t vertexCount() const noexcept { return mVertexCount; }
    std::size_t vertexCapacity() const noexcept { return mVertexCapacity; }
    const void* vertexData() const noexcept { return mVertices; }
    void* vertexData() noexcept { return mVertices; }
    /// Gives up the vertex block (to be freed with std::free by whoever takes it); no vertices
    /// and no capacity are left.
    void* releaseVertices() noexcept;
    /// Grows the vertex count by n and returns the first new vertex (uninitialised).
    void* growVertices(std::size_t n);
    /// Sets the vertex count back (never beyond the capacity; the block is kept).
    void setVertexCount(std::size_t n) noexcept {
        mVertexCount = n < mVertexCapacity ? n : mVertexCapacity;
    }
    template <typename V> V* vertexAt(std::size_t i) noexcept {
        return reinterpret_cast<V*>(static_cast<std::byte*>(mVertices) + i * mStride);
    }

    PodArray<std::uint32_t> indices;
    PodArray<CanvasDrawCommand> commands;
    PodArray<double3> shapePoints;
    PodArray<std::uint32_t> shapeIndices;
    PodArray<double3> transformedPoints;
    PodArray<std::uint32_t> copiedIndices;
    PodArray<double3> clippedPoints;
    PodArray<std::uint32_t> clippedIndices;
    PodArray<CanvasRun> runs;

    /// Appends the six indices of the quad whose four vertices start at `first`:
    /// (first, first + 1, first + 2) and (first + 2, first + 1, first + 3).
    void appendQuadIndices(std::size_t first);

    /// Sets the counts of vertices, indices and commands to 0 (blocks kept).
    void clear() noexcept;

    // --- appenders (no transform, no clipping) --------------------------------------------
    /// indexCount / 3 triangles; the vertex count grows by vertexCount.
    template <typename T>
    CanvasDrawCommand* appendTriangles(const filament::math::details::TVec3<T>* points,
                                       std::size_t vertexCount, const std::uint32_t* indices,
                                       std::size_t indexCount, MaterialInstance* material,
                                       const std::uint32_t* fill);
    /// A strip of count - 1 segments, or a ring (see the .cpp for the closing rules).
    template <typename T>
    CanvasDrawCommand* appendPolyline(const filament::math::details::TVec3<T>* points,
                                      std::size_t count, MaterialInstance* material,
                                      std::uint32_t directionOffset, bool closed,
                                      const CanvasLineStyle* words);
    /**
     * Many polylines at once, each as appendPolyline draws it: run k is the points from the end
     * of run k - 1 (0 for the first) to `runEnds[k]`, never past `pointCount`. One draw command
     * covers them all; a large batch is encoded on several threads, each run into its own place.
     */
    CanvasDrawCommand* appendPolylines(const filament::math::float3* points, std::size_t pointCount,
                                       const std::uint32_t* runEnds, std::size_t runCount,
                                       MaterialInstance* material, std::uint32_t directionOffset,
                                       bool closed, const CanvasLineStyle* words);
    /// Segments between index pairs, or between consecutive point pairs without indices.
    template <typename T>
    CanvasDrawCommand* appendSegments(const filament::math::details::TVec3<T>* points,
                                      std::size_t count, const std::uint32_t* indices,
                                      std::size_t indexCount, MaterialInstance* material,
                                      std::uint32_t directionOffset, const CanvasLineStyle* words);
    template <typename T>
    CanvasDrawCommand* appendPoints(const filament::math::details::TVec3<T>* points,
                                    std::size_t count, MaterialInstance* material,
                                    const CanvasPointStyle* style);

    // --- splitters: runs of double points after transform and clipping -------------------
    template <typename T>
    const PodArray<CanvasRun>& splitSegments(const filament::math::details::TVec3<T>* points,
                                             std::size_t count, const std::uint32_t* indices,
                                             std::size_t indexCount, const mat4* transform,
                                             const Frustum* clip);
    template <typename T>
    const PodArray<CanvasRun>& splitPolyline(const filament::math::details::TVec3<T>* points,
                                             std::size_t count, bool closed, const mat4* transform,
                                             const Frustum* clip);
    template <typename T>
    const PodArray<CanvasRun>& transformTriangles(const filament::math::details::TVec3<T>* points,
                                                  std::size_t count, const std::uint32_t* indices,
                                                  std::size_t indexCount, const mat4* transform);
    template <typename T>
    const PodArray<CanvasRun>& cullPoints(const filament::math::details::TVec3<T>* points,
                                          std::size_t count, const mat4* transform,
                                          const Frustum* clip);

    // --- front operations (transform and clip volume may be null) -------------------------
    CanvasDrawCommand* addTriangles(const double3* points, std::size_t count,
                                    const std::uint32_t* indices, std::size_t indexCount,
                                    MaterialInstance* material, const std::uint32_t* fill,
                                    const mat4* transform);
    CanvasDrawCommand* addPolyline(const double3* points, std::size_t count, bool closed,
                                   MaterialInstance* material, const CanvasLineStyle* words,
                                   const mat4* transform, const Frustum* clip);
    CanvasDrawCommand* addSegments(const double3* points, std::size_t count,
                                   const std::uint32_t* indices, std::size_t indexCount,
                                   MaterialInstance* material, const CanvasLineStyle* words,
                                   const mat4* transform, const Frustum* clip);
    template <typename T>
    CanvasDrawCommand* addPoints(const filament::math::details::TVec3<T>* points, std::size_t count,
                                 MaterialInstance* material, const CanvasPointStyle* style,
                                 const mat4* transform, const Frustum* clip);

    /// Byte offset of CUSTOM0 in the line layout.
    static constexpr std::uint32_t kDirectionOffset = 16;

private:
    template <typename T> void transformInto(const filament::math::details::TVec3<T>* points,
                                             std::size_t count, const mat4* transform);
    CanvasDrawCommand* addCommand(std::size_t indexStart, std::size_t vertexStart,
                                  std::int32_t type, MaterialInstance* material);
    void encodeSegment(std::size_t firstVertex, const double3& a, const double3& b,
                       std::uint32_t directionOffset, const CanvasLineStyle* words);
    /// The four vertices of a segment, without its indices.
    void writeSegment(std::size_t firstVertex, const double3& a, const double3& b,
                      std::uint32_t directionOffset, const CanvasLineStyle* words);

    CanvasLayout mLayout;
    std::uint32_t mStride;
    void* mVertices = nullptr;
    std::size_t mVertexCount = 0;
    std::size_t mVertexCapacity = 0;
};

/// M (p, 1) divided by its w.
filament::math::double3 transformPoint(const filament::math::mat4& m,
                                       const filament::math::double3& p) noexcept;

} // namespace Tarn
