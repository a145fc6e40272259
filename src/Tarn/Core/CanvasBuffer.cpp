/*
 * Turns points, lines and triangles into vertices, 32-bit indices and draw commands held in one
 * growable buffer. The appenders write geometry straight into the vertex block and finish with
 * addCommand, which measures what they added. The splitters instead fill scratch arrays with
 * transformed and clipped points and describe them as runs, which the front operations
 * (addTriangles, addPolyline, addSegments, addPoints) hand to the appenders one by one. With
 * neither a transform nor a clip volume the scratch step is skipped. The splitters share the
 * scratch arrays and the run list, so a result lasts only until the next splitter call on the same
 * buffer.
 */
#include "Tarn/Core/CanvasBuffer.h"

#include "Tarn/Core/Frustum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace Tarn {

using namespace filament::math;

// These structs are written as raw vertex memory, addressed by stride and byte offset. Padding or
// a new field would shift that layout, so a change of size stops the build here.
static_assert(sizeof(CanvasImageVertex) == 24);
static_assert(sizeof(CanvasTriangleVertex) == 16);
static_assert(sizeof(CanvasLineVertex) == 36);
static_assert(sizeof(CanvasGlyphVertex) == 52);

namespace {

// The two triangles of a quad whose four corners start at first.
void writeQuadIndices(std::uint32_t* out, std::size_t first) {
    // The triangles share the edge between corners 1 and 2: first = 8 gives 8, 9, 10 and 10, 9,
    // 11.
    const auto g = static_cast<std::uint32_t>(first);
    out[0] = g;
    out[1] = g + 1;
    out[2] = g + 2;
    out[3] = g + 2;
    out[4] = g + 1;
    out[5] = g + 3;
}

// The type stored in a draw command. Line segments are written as quads, so they use kTriangles
// too.
constexpr std::int32_t kPoints = 0;
constexpr std::int32_t kTriangles = 4;

// Widens float input, so that transforms, clipping and segment lengths are computed in double and
// narrowed only when stored in a vertex.
template <typename T> double3 ToDouble(const details::TVec3<T>& p) {
    return double3(p.x, p.y, p.z);
}

/// How a polyline of `count` points is drawn: the points it uses (a ring whose last point
/// repeats its first ends its last segment exactly at point 0), its segment count and whether
/// the last segment returns to point 0.
struct PolylineShape {
    std::size_t used = 0;
    std::size_t segments = 0;
    bool wrap = false;
};

void StorePosition(float* out, const double3& p) {
    out[0] = static_cast<float>(p.x);
    out[1] = static_cast<float>(p.y);
    out[2] = static_cast<float>(p.z);
}

// Squared, which saves a root: the limit of 1e-8 used with it stands for a distance of 1e-4 in the
// units of the points.
double Distance2(const double3& a, const double3& b) {
    const double3 d = a - b;
    return dot(d, d);
}

// Four open points A, B, C, A give used 3, segments 3 and wrap true, the same shape as a closed A,
// B, C. Three open points give 2 segments without wrap. Fewer than two points give no segments,
// and a closed pair stays a single segment.
template <typename T>
PolylineShape PolylineShapeOf(const details::TVec3<T>* points, std::size_t count, bool closed) {
    if (count < 2) return {};
    // The count must exceed 3 because A, B, A is a line there and back, not a ring.
    const bool coincide =
            count > 3 && Distance2(ToDouble(points[count - 1]), ToDouble(points[0])) < 1e-8;
    const bool wrap = (closed && count >= 3) || coincide;
    const std::size_t used = count - (coincide ? 1 : 0);
    // Without wrap there is one segment fewer than points, so k + 1 stays inside the used points;
    // with wrap each used point starts one segment.
    return {used, used - (wrap ? 0 : 1), wrap};
}

} // namespace

// The division by w lets a projective matrix work as well; an affine one leaves w at 1. The matrix
// must not send the point to w = 0.
double3 transformPoint(const mat4& m, const double3& p) noexcept {
    const double4 q = m * double4(p, 1.0);
    return q.xyz / q.w;
}

// Points share the stride of the line vertex. The value is fixed at construction and scales each
// address in the vertex block, so it has to match the struct that the appenders write.
std::uint32_t canvasLayoutStride(CanvasLayout layout) noexcept {
    switch (layout) {
    case CanvasLayout::Image: return sizeof(CanvasImageVertex);
    case CanvasLayout::Triangle: return sizeof(CanvasTriangleVertex);
    case CanvasLayout::Line:
    case CanvasLayout::Point: return sizeof(CanvasLineVertex);
    case CanvasLayout::Glyph: return sizeof(CanvasGlyphVertex);
    }
    return 0;
}

CanvasBuffer::CanvasBuffer(CanvasLayout layout)
    : mLayout(layout), mStride(canvasLayoutStride(layout)) {}

// The vertex block changes owner: the source is left with a null pointer and zero counts, so its
// destructor frees nothing. Layout and stride are plain copies and stay valid in the source.
CanvasBuffer::CanvasBuffer(CanvasBuffer&& other) noexcept
    : indices(std::move(other.indices)), commands(std::move(other.commands)),
      shapePoints(std::move(other.shapePoints)), shapeIndices(std::move(other.shapeIndices)),
      transformedPoints(std::move(other.transformedPoints)),
      copiedIndices(std::move(other.copiedIndices)), clippedPoints(std::move(other.clippedPoints)),
      clippedIndices(std::move(other.clippedIndices)), runs(std::move(other.runs)),
      mLayout(other.mLayout), mStride(other.mStride),
      mVertices(std::exchange(other.mVertices, nullptr)),
      mVertexCount(std::exchange(other.mVertexCount, 0)),
      mVertexCapacity(std::exchange(other.mVertexCapacity, 0)) {}

// Destroys this buffer and rebuilds it in place with the move constructor. The self-assignment
// test is essential, as the block would otherwise be freed before it is moved. The move
// constructor must stay noexcept, because by then the old object is gone.
CanvasBuffer& CanvasBuffer::operator=(CanvasBuffer&& other) noexcept {
    if (this != &other) {
        this->~CanvasBuffer();
        new (this) CanvasBuffer(std::move(other));
    }
    return *this;
}

CanvasBuffer::~CanvasBuffer() { std::free(mVertices); }

// Adds n vertices and returns the first of them, leaving their contents to the caller. Growing may
// move the block, so the appenders keep vertex numbers across calls rather than addresses.
void* CanvasBuffer::growVertices(std::size_t n) {
    reservePodBlock(mVertices, mVertexCount, mVertexCapacity, mVertexCount + n, mStride);
    void* first = static_cast<std::byte*>(mVertices) + mVertexCount * mStride;
    mVertexCount += n;
    return first;
}

// Hands the vertex block to the caller, who must release it with std::free, as the destructor
// would have done. Count and capacity drop to zero with it, so the next growth starts a new block.
// Indices and commands are left as they are.
void* CanvasBuffer::releaseVertices() noexcept {
    mVertexCount = mVertexCapacity = 0;
    return std::exchange(mVertices, nullptr);
}

// Keeps the vertex block and its capacity for refilling. The scratch arrays need no reset here,
// since each splitter clears those it uses before filling them.
void CanvasBuffer::clear() noexcept {
    mVertexCount = 0;
    indices.clear();
    commands.clear();
}

// Call this after the vertices and indices are in place: the index count and the last vertex are
// read from the current totals. One segment appended at index 12 and vertex 8 gives 6 indices and
// the vertex range 8 to 11. At least one vertex must have been added, or the last vertex would
// wrap below zero; the appenders return early in that case.
CanvasDrawCommand* CanvasBuffer::addCommand(std::size_t indexStart, std::size_t vertexStart,
                                            std::int32_t type, MaterialInstance* material) {
    CanvasDrawCommand* command = commands.grow(1);
    *command = CanvasDrawCommand{
            indexStart, indices.count - indexStart, vertexStart, mVertexCount - 1, type, material};
    return command;
}

// --- appenders --------------------------------------------------------------------------------

template <typename T> CanvasDrawCommand*
CanvasBuffer::appendTriangles(const details::TVec3<T>* points, std::size_t vertexCount,
                              const std::uint32_t* triangleIndices, std::size_t indexCount,
                              MaterialInstance* material, const std::uint32_t* fill) {
    if (!points || !triangleIndices) return nullptr;
    // Whole triangles only: one or two indices left over at the end are ignored.
    const std::size_t triangles = indexCount / 3;
    const std::size_t vb = mVertexCount;
    const std::size_t ib = indices.count;
    growVertices(vertexCount);
    std::uint32_t* out = indices.grow(triangles * 3);
    std::size_t written = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* tri = triangleIndices + 3 * t;
        // A triangle with an index outside the batch would write past it: left out.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) continue;
        for (int c = 0; c < 3; ++c) {
            // Vertices are filled through the triangles that use them, so a shared corner is
            // written again with the same values. With fill null the color is left for the caller
            // to set.
            auto* v = vertexAt<CanvasTriangleVertex>(vb + tri[c]);
            StorePosition(v->position, ToDouble(points[tri[c]]));
            if (fill) v->color = *fill;
            out[written++] = static_cast<std::uint32_t>(vb + tri[c]);
        }
    }
    // Gives back the room of the triangles left out. With 7 indices and one bad triangle, 6 places
    // were grown and 3 remain in use.
    indices.count = ib + written;
    if (vertexCount == 0 || written == 0) return nullptr;
    return addCommand(ib, vb, kTriangles, material);
}

// Appends to the shared index array, so it must run on one thread and in segment order;
// appendPolylines calls writeSegment directly for that reason.
void CanvasBuffer::encodeSegment(std::size_t first, const double3& a, const double3& b,
                                 std::uint32_t directionOffset, const CanvasLineStyle* words) {
    writeSegment(first, a, b, directionOffset, words);
    appendQuadIndices(first);
}

// Fills four vertices reserved beforehand. Each holds the start point, the unit direction and the
// length, from which the end can be rebuilt: from (0,0,0) to (3,4,0) they carry (0.6, 0.8, 0) and
// 5.
void CanvasBuffer::writeSegment(std::size_t first, const double3& a, const double3& b,
                                std::uint32_t directionOffset, const CanvasLineStyle* words) {
    const double3 d = b - a;
    const double length = std::sqrt(dot(d, d));
    // A segment of zero length gets a zero direction; dividing would put NaN into the vertices.
    const double3 direction = length > 0.0 ? d / length : double3(0.0);
    const float custom0[4] = {static_cast<float>(direction.x), static_cast<float>(direction.y),
                              static_cast<float>(direction.z), static_cast<float>(length)};
    for (std::size_t c = 0; c < 4; ++c) {
        auto* v = vertexAt<CanvasLineVertex>(first + c);
        StorePosition(v->position, a);
        // The direction goes to a byte offset chosen by the caller, hence the raw copy. The
        // callers have checked that its 16 bytes fit into the stride.
        std::memcpy(reinterpret_cast<std::byte*>(v) + directionOffset, custom0, sizeof custom0);
        // Without words, color and custom1 are left for the caller to fill in.
        if (words) {
            v->color = words->color;
            v->custom1 = words->packed;
        }
    }
}

void CanvasBuffer::appendQuadIndices(std::size_t first) {
    writeQuadIndices(indices.grow(6), first);
}

template <typename T>
CanvasDrawCommand* CanvasBuffer::appendPolyline(const details::TVec3<T>* points, std::size_t count,
                                                MaterialInstance* material,
                                                std::uint32_t directionOffset, bool closed,
                                                const CanvasLineStyle* words) {
    if (!points || count < 2) return nullptr;
    // An offset whose four floats would run past the vertex falls back to the default. With the
    // 36-byte line vertex, 20 is the last offset accepted.
    if (directionOffset + 16 > mStride) directionOffset = kDirectionOffset;
    const auto [used, segments, wrap] = PolylineShapeOf(points, count, closed);
    const std::size_t vb = mVertexCount;
    const std::size_t ib = indices.count;
    growVertices(segments * 4);
    // Room for all segments at once, rather than growing for each quad that encodeSegment appends.
    indices.reserve(ib + segments * 6);
    for (std::size_t k = 0; k < segments; ++k) {
        // In a ring of 3 used points, segment 2 returns to point 0. A repeated last point is not
        // read, so the ring meets its start exactly.
        const std::size_t next = wrap ? (k + 1) % used : k + 1;
        encodeSegment(vb + k * 4, ToDouble(points[k]), ToDouble(points[next]), directionOffset,
                      words);
    }
    return addCommand(ib, vb, kTriangles, material);
}

// Draws many polylines with a single command. runEnds holds the end position of each run in
// points, so a run starts where the one before it ended. The segments are counted first, which
// gives each run a fixed place in the output and lets several threads fill it.
CanvasDrawCommand* CanvasBuffer::appendPolylines(const float3* points, std::size_t pointCount,
                                                 const std::uint32_t* runEnds, std::size_t runCount,
                                                 MaterialInstance* material,
                                                 std::uint32_t directionOffset, bool closed,
                                                 const CanvasLineStyle* words) {
    if (!points || !runEnds || runCount == 0) return nullptr;
    if (directionOffset + 16 > mStride) directionOffset = kDirectionOffset;
    // Where each run starts and where its segments go, so that runs are encoded independently.
    std::vector<std::size_t> runBegin(runCount + 1, 0);
    // Running total of segments: open runs ending at 3 and 5 start at points 0 and 3, and
    // firstSegment becomes 0, 2, 3.
    std::vector<std::size_t> firstSegment(runCount + 1, 0);
    for (std::size_t k = 0; k < runCount; ++k) {
        // An end before the start of its run makes the run empty, and one past the points is cut
        // to pointCount. Since runBegin stays within pointCount, the clamp bounds are in order.
        const std::size_t end = std::clamp<std::size_t>(runEnds[k], runBegin[k], pointCount);
        runBegin[k + 1] = end;
        firstSegment[k + 1] =
                firstSegment[k] +
                PolylineShapeOf(points + runBegin[k], end - runBegin[k], closed).segments;
    }
    const std::size_t total = firstSegment[runCount];
    if (total == 0) return nullptr;
    const std::size_t vb = mVertexCount;
    const std::size_t ib = indices.count;
    growVertices(total * 4);
    // Vertices and indices reach their full size before a thread starts. Growing either array
    // later could move memory that the threads are writing.
    std::uint32_t* out = indices.grow(total * 6);
    // Each segment owns four vertices and six indices at places computed from its number, so calls
    // over separate run ranges touch no common output and need no lock.
    auto encodeRuns = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const float3* p = points + runBegin[k];
            const auto [used, segments, wrap] =
                    PolylineShapeOf(p, runBegin[k + 1] - runBegin[k], closed);
            for (std::size_t s = 0; s < segments; ++s) {
                const std::size_t segment = firstSegment[k] + s;
                const std::size_t first = vb + segment * 4;
                const std::size_t next = wrap ? (s + 1) % used : s + 1;
                writeSegment(first, ToDouble(p[s]), ToDouble(p[next]), directionOffset, words);
                writeQuadIndices(out + segment * 6, first);
            }
        }
    };
    // Below this many segments threads cost more than they save.
    constexpr std::size_t kSegmentsPerThread = 1 << 16;
    // Each worker needs 65536 segments to be worth starting: 200000 segments allow up to 3, and
    // fewer than 131072 stay on the calling thread. The lower bound also covers
    // hardware_concurrency returning 0.
    const std::size_t workers = std::clamp<std::size_t>(
            std::min<std::size_t>(std::thread::hardware_concurrency(), total / kSegmentsPerThread),
            1, 8);
    // Equal shares of segments: worker w starts at the first run past w / workers of them.
    std::vector<std::size_t> cut(workers + 1, runCount);
    cut[0] = 0;
    for (std::size_t w = 1; w < workers; ++w) {
        // Cuts fall between runs, as a run is not divided. With 2 workers and firstSegment 0,
        // 100000, 110000, 200000 the cut is at run 1. A single huge run leaves the other workers
        // with empty ranges. The last entry, the total, is not searched, so the result is at most
        // runCount.
        cut[w] = std::size_t(std::lower_bound(firstSegment.begin(), firstSegment.end() - 1,
                                              total * w / workers) -
                             firstSegment.begin());
    }
    std::vector<std::thread> threads;
    // The calling thread takes share 0 itself, so one worker means that no thread is started.
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(encodeRuns, cut[w], cut[w + 1]);
    encodeRuns(cut[0], cut[1]);
    // The threads use local arrays by reference, so they must end before this method returns.
    for (std::thread& t : threads) t.join();
    return addCommand(ib, vb, kTriangles, material);
}

template <typename T>
CanvasDrawCommand* CanvasBuffer::appendSegments(const details::TVec3<T>* points, std::size_t count,
                                                const std::uint32_t* pairIndices,
                                                std::size_t indexCount, MaterialInstance* material,
                                                std::uint32_t directionOffset,
                                                const CanvasLineStyle* words) {
    if (!points) return nullptr;
    if (directionOffset + 16 > mStride) directionOffset = kDirectionOffset;
    // Without pair indices, neighbouring points form the pairs 0-1, 2-3 and so on; an odd point at
    // the end is ignored.
    const std::size_t pairs = pairIndices ? indexCount / 2 : count / 2;
    const std::size_t vb = mVertexCount;
    const std::size_t ib = indices.count;
    growVertices(pairs * 4);
    indices.reserve(ib + pairs * 6);
    std::size_t written = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t a = pairIndices ? pairIndices[2 * k] : 2 * k;
        const std::size_t b = pairIndices ? pairIndices[2 * k + 1] : 2 * k + 1;
        if (a >= count || b >= count) continue; // never read past the caller's points
        // Placed by written, not by k, so a skipped pair leaves no gap among the vertices.
        encodeSegment(vb + written * 4, ToDouble(points[a]), ToDouble(points[b]), directionOffset,
                      words);
        ++written;
    }
    // Gives back the vertices of skipped pairs: of 3 pairs with one out of range, 8 vertices stay
    // of 12. The indices need no such step, having been appended only for the pairs kept.
    mVertexCount = vb + written * 4;
    if (written == 0) return nullptr;
    return addCommand(ib, vb, kTriangles, material);
}

// Each point becomes one vertex and one index, unlike a segment, which becomes a quad. Without a
// style only the position is written and the other fields are left for the caller.
template <typename T> CanvasDrawCommand* CanvasBuffer::appendPoints(const details::TVec3<T>* points,
                                                                    std::size_t count,
                                                                    MaterialInstance* material,
                                                                    const CanvasPointStyle* style) {
    if (!points || count == 0) return nullptr;
    const std::size_t vb = mVertexCount;
    const std::size_t ib = indices.count;
    growVertices(count);
    std::uint32_t* out = indices.grow(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto* v = vertexAt<CanvasPointVertex>(vb + i);
        StorePosition(v->position, ToDouble(points[i]));
        if (style) {
            v->color = style->fill;
            v->custom0[0] = style->size;
            v->custom0[1] = style->borderWidth;
            v->custom0[2] = style->shape;
            v->custom0[3] = style->rotation;
            v->custom1 = style->border;
        }
        out[i] = static_cast<std::uint32_t>(vb + i);
    }
    return addCommand(ib, vb, kPoints, material);
}

// --- splitters --------------------------------------------------------------------------------

template <typename T> void CanvasBuffer::transformInto(const details::TVec3<T>* points,
                                                       std::size_t count, const mat4* transform) {
    // Refills transformedPoints, with a plain widening copy when there is no transform, so the
    // splitters can read from one place either way. The input must not lie in that array itself.
    transformedPoints.clear();
    double3* out = transformedPoints.grow(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = transform ? transformPoint(*transform, ToDouble(points[i])) : ToDouble(points[i]);
    }
}

// Gives at most one run, since separate segments can share a draw command even after clipping. The
// result refers to scratch arrays of this buffer.
template <typename T> const PodArray<CanvasRun>&
CanvasBuffer::splitSegments(const details::TVec3<T>* points, std::size_t count,
                            const std::uint32_t* pairIndices, std::size_t indexCount,
                            const mat4* transform, const Frustum* clip) {
    runs.clear();
    if (!points || count == 0) return runs;
    transformInto(points, count, transform);
    copiedIndices.clear();
    if (pairIndices && indexCount) {
        std::memcpy(copiedIndices.grow(indexCount), pairIndices,
                    indexCount * sizeof(std::uint32_t));
    }
    const bool indexed = copiedIndices.count > 0;
    // Nothing to clip, so the points and indices pass through whole. Pairs out of range are still
    // among them, and appendSegments drops those.
    if (!clip) {
        runs.push(CanvasRun{&transformedPoints, 0, transformedPoints.count,
                            indexed ? &copiedIndices : nullptr, 0, copiedIndices.count});
        return runs;
    }
    clippedPoints.clear();
    clippedIndices.clear();
    CanvasRun run{&clippedPoints, 0, 0, indexed ? &clippedIndices : nullptr, 0, 0};
    const std::size_t pairs = indexed ? copiedIndices.count / 2 : count / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t a = indexed ? copiedIndices[2 * k] : 2 * k;
        const std::size_t b = indexed ? copiedIndices[2 * k + 1] : 2 * k + 1;
        if (a >= count || b >= count) continue;
        ClipResult result;
        double3 start, end;
        if (!clipSegmentByPlanes(*clip, result, transformedPoints[a], transformedPoints[b], &start,
                                 &end))
            continue;
        // Each surviving segment gets two points of its own, because clipping can move an end that
        // other segments share.
        clippedPoints.push(start);
        clippedPoints.push(end);
        run.pointCount += 2;
        if (indexed) {
            // The old indices no longer fit the clipped points, so they are numbered anew: the
            // first kept segment is 0, 1 and the second 2, 3. Points and indices both grow by two
            // here, so the index count is also the number of the next point.
            const auto first = static_cast<std::uint32_t>(run.indexCount);
            clippedIndices.push(first);
            clippedIndices.push(first + 1);
            run.indexCount += 2;
        }
    }
    // Pushed even when everything was clipped away; addSegments skips a run without points.
    runs.push(run);
    return runs;
}

// Clipping can cut a polyline into several runs. If P0, P1 and P3 are inside and P2 is outside,
// the runs are P0, P1, X and Y, P3, where X and Y are the crossings at the boundary.
template <typename T>
const PodArray<CanvasRun>& CanvasBuffer::splitPolyline(const details::TVec3<T>* points,
                                                       std::size_t count, bool closed,
                                                       const mat4* transform, const Frustum* clip) {
    runs.clear();
    if (!points || count == 0) return runs;
    transformInto(points, count, transform);
    // A ring is closed here by repeating its first point; its runs are then drawn open.
    if (closed && count >= 3 &&
        Distance2(ToDouble(points[count - 1]), ToDouble(points[0])) >= 1e-8) {
        // Copied out first, as the push may move the array that it comes from. A closed triangle
        // becomes 4 points, whose equal ends PolylineShapeOf recognises as a ring of 3 segments.
        const double3 first = transformedPoints[0];
        transformedPoints.push(first);
    }
    const std::size_t n = transformedPoints.count;
    if (!clip) {
        runs.push(CanvasRun{&transformedPoints, 0, n, nullptr, 0, 0});
        return runs;
    }
    clippedPoints.clear();
    clippedIndices.clear();
    bool open = false;
    std::size_t runFirst = 0;
    auto closeRun = [&] {
        // A run stores the array and an offset instead of an address, so runs already closed stay
        // valid while clippedPoints grows.
        runs.push(
                CanvasRun{&clippedPoints, runFirst, clippedPoints.count - runFirst, nullptr, 0, 0});
        open = false;
    };
    for (std::size_t i = 1; i < n; ++i) {
        ClipResult result;
        double3 start, end;
        if (!clipSegmentByPlanes(*clip, result, transformedPoints[i - 1], transformedPoints[i],
                                 &start, &end))
            continue;
        if (open) {
            // A start equal to the last point is not repeated, which would add a segment of zero
            // length. The reference is read before the push, which may move the array.
            const double3& last = clippedPoints.back();
            if (!(last.x == start.x && last.y == start.y && last.z == start.z))
                clippedPoints.push(start);
            clippedPoints.push(end);
        } else {
            open = true;
            runFirst = clippedPoints.count;
            clippedPoints.push(start);
            clippedPoints.push(end);
        }
        // A t1 below 1 means that the end was cut off, so the next visible piece must not be
        // joined to this one.
        if (result.t1 < 1.0) closeRun(); // the segment leaves the volume
    }
    // The line ended inside the volume, with its last run still to be recorded.
    if (open) closeRun();
    return runs;
}

// Takes no clip volume: triangles are transformed and kept whole. Indices are copied unchanged,
// and appendTriangles does the range check.
template <typename T> const PodArray<CanvasRun>&
CanvasBuffer::transformTriangles(const details::TVec3<T>* points, std::size_t count,
                                 const std::uint32_t* triangleIndices, std::size_t indexCount,
                                 const mat4* transform) {
    runs.clear();
    if (!points || count == 0) return runs;
    transformInto(points, count, transform);
    copiedIndices.clear();
    if (triangleIndices && indexCount) {
        std::memcpy(copiedIndices.grow(indexCount), triangleIndices,
                    indexCount * sizeof(std::uint32_t));
    }
    runs.push(CanvasRun{&transformedPoints, 0, count, &copiedIndices, 0, copiedIndices.count});
    return runs;
}

// Keeps or drops a point by its position alone; its drawn size plays no part. The order of the
// kept points is preserved.
template <typename T>
const PodArray<CanvasRun>& CanvasBuffer::cullPoints(const details::TVec3<T>* points,
                                                    std::size_t count, const mat4* transform,
                                                    const Frustum* clip) {
    runs.clear();
    if (!points || count == 0) return runs;
    transformInto(points, count, transform);
    if (!clip) {
        runs.push(CanvasRun{&transformedPoints, 0, count, nullptr, 0, 0});
        return runs;
    }
    clippedPoints.clear();
    for (const double3& p : transformedPoints) {
        if (clip->contains(p)) clippedPoints.push(p);
    }
    runs.push(CanvasRun{&clippedPoints, 0, clippedPoints.count, nullptr, 0, 0});
    return runs;
}

// --- front operations -------------------------------------------------------------------------

CanvasDrawCommand* CanvasBuffer::addTriangles(const double3* points, std::size_t count,
                                              const std::uint32_t* triangleIndices,
                                              std::size_t indexCount, MaterialInstance* material,
                                              const std::uint32_t* fill, const mat4* transform) {
    // Without a transform the points are used directly, sparing a copy of points and indices. The
    // result is null when no triangle could be drawn.
    if (!transform)
        return appendTriangles(points, count, triangleIndices, indexCount, material, fill);
    CanvasDrawCommand* last = nullptr;
    for (const CanvasRun& run :
         transformTriangles(points, count, triangleIndices, indexCount, transform)) {
        if (!run.pointCount) continue;
        if (auto* c = appendTriangles(run.pointData(), run.pointCount, run.indexData(),
                                      run.indexCount, material, fill))
            last = c;
    }
    return last;
}

CanvasDrawCommand* CanvasBuffer::addPolyline(const double3* points, std::size_t count, bool closed,
                                             MaterialInstance* material,
                                             const CanvasLineStyle* words, const mat4* transform,
                                             const Frustum* clip) {
    // The direct path passes closed on, since nothing has yet joined the ends.
    if (!transform && !clip) {
        return appendPolyline(points, count, material, kDirectionOffset, closed, words);
    }
    // There may be one command per visible run, and the caller gets the last, or null if nothing
    // was visible. Walking the runs while appending works because the appenders leave the runs and
    // scratch arrays alone.
    CanvasDrawCommand* last = nullptr;
    for (const CanvasRun& run : splitPolyline(points, count, closed, transform, clip)) {
        if (!run.pointCount) continue;
        // Passed as open because splitPolyline has already repeated the first point of a ring;
        // closing again would join the ends of a clipped piece.
        if (auto* c = appendPolyline(run.pointData(), run.pointCount, material, kDirectionOffset,
                                     false, words))
            last = c;
    }
    return last;
}

CanvasDrawCommand* CanvasBuffer::addSegments(const double3* points, std::size_t count,
                                             const std::uint32_t* pairIndices,
                                             std::size_t indexCount, MaterialInstance* material,
                                             const CanvasLineStyle* words, const mat4* transform,
                                             const Frustum* clip) {
    // Without transform and clip volume the caller's points and pairs are encoded directly, with
    // no scratch copy.
    if (!transform && !clip) {
        return appendSegments(points, count, pairIndices, indexCount, material, kDirectionOffset,
                              words);
    }
    CanvasDrawCommand* last = nullptr;
    for (const CanvasRun& run :
         splitSegments(points, count, pairIndices, indexCount, transform, clip)) {
        if (!run.pointCount) continue;
        if (auto* c = appendSegments(run.pointData(), run.pointCount, run.indexData(),
                                     run.indexCount, material, kDirectionOffset, words)) {
            last = c;
        }
    }
    return last;
}

// A template, unlike the other front operations, so float points reach cullPoints or appendPoints
// without being converted by the caller.
template <typename T>
CanvasDrawCommand* CanvasBuffer::addPoints(const details::TVec3<T>* points, std::size_t count,
                                           MaterialInstance* material,
                                           const CanvasPointStyle* style, const mat4* transform,
                                           const Frustum* clip) {
    if (!transform && !clip) return appendPoints(points, count, material, style);
    CanvasDrawCommand* last = nullptr;
    for (const CanvasRun& run : cullPoints(points, count, transform, clip)) {
        if (!run.pointCount) continue;
        if (auto* c = appendPoints(run.pointData(), run.pointCount, material, style)) last = c;
    }
    return last;
}

// The template bodies are in this source file, so other files can link only to the versions
// instantiated here. A new public template method has to be added to this list, while
// transformInto is instantiated through the splitters that call it.
#define TARN_CANVAS_INSTANTIATE(T)                                                                 \
    template CanvasDrawCommand* CanvasBuffer::appendTriangles<T>(                                  \
            const details::TVec3<T>*, std::size_t, const std::uint32_t*, std::size_t,              \
            MaterialInstance*, const std::uint32_t*);                                              \
    template CanvasDrawCommand* CanvasBuffer::appendPolyline<T>(                                   \
            const details::TVec3<T>*, std::size_t, MaterialInstance*, std::uint32_t, bool,         \
            const CanvasLineStyle*);                                                               \
    template CanvasDrawCommand* CanvasBuffer::appendSegments<T>(                                   \
            const details::TVec3<T>*, std::size_t, const std::uint32_t*, std::size_t,              \
            MaterialInstance*, std::uint32_t, const CanvasLineStyle*);                             \
    template CanvasDrawCommand* CanvasBuffer::appendPoints<T>(                                     \
            const details::TVec3<T>*, std::size_t, MaterialInstance*, const CanvasPointStyle*);    \
    template const PodArray<CanvasRun>& CanvasBuffer::splitSegments<T>(                            \
            const details::TVec3<T>*, std::size_t, const std::uint32_t*, std::size_t, const mat4*, \
            const Frustum*);                                                                       \
    template const PodArray<CanvasRun>& CanvasBuffer::splitPolyline<T>(                            \
            const details::TVec3<T>*, std::size_t, bool, const mat4*, const Frustum*);             \
    template const PodArray<CanvasRun>& CanvasBuffer::transformTriangles<T>(                       \
            const details::TVec3<T>*, std::size_t, const std::uint32_t*, std::size_t,              \
            const mat4*);                                                                          \
    template const PodArray<CanvasRun>& CanvasBuffer::cullPoints<T>(                               \
            const details::TVec3<T>*, std::size_t, const mat4*, const Frustum*);                   \
    template CanvasDrawCommand* CanvasBuffer::addPoints<T>(                                        \
            const details::TVec3<T>*, std::size_t, MaterialInstance*, const CanvasPointStyle*,     \
            const mat4*, const Frustum*);

TARN_CANVAS_INSTANTIATE(float)
TARN_CANVAS_INSTANTIATE(double)
#undef TARN_CANVAS_INSTANTIATE

} // namespace Tarn
