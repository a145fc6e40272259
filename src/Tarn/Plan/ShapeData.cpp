/*
 * Builds, queries and rewrites shape records, whose vertex list is divided among segments of
 * offset, count, kind and parent. appendSegment() lays segments end to end, and the lookups walk
 * them in order to turn a global edge or vertex index into a segment and a local index. The
 * copying and extracting operations build a separate result and move it into the destination last,
 * so source and destination may be one record. A hole names its outer ring by segment index, which
 * triangulate() uses to group rings. The free functions produce template outlines and widen
 * bounding boxes.
 */
#include "Tarn/Plan/ShapeData.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Core/PolygonTriangulator.h"
#include "Tarn/Core/VectorAngle.h"

#include <algorithm>
#include <atomic>

namespace Tarn {

using filament::math::double3;
using Impl::FeatureSegment;

static_assert(sizeof(double3) == 3 * sizeof(double), "vertices are handed on as packed doubles");

namespace {

// The highest of the four kind bits, 0 when none is set.
uint32_t highestKind(uint32_t flags) {
    for (uint32_t bit : {8u, 4u, 2u, 1u}) {
        if (flags & bit) {
            return bit;
        }
    }
    return 0;
}

// Whether the segment's vertices lie within the vertex list.
bool inRange(const ShapeData::Record& shape, const FeatureSegment& segment) {
    // The sign tests must come first: a negative value cast to size_t would become huge. Adding as
    // size_t also keeps two large int32 values from overflowing.
    return segment.offset >= 0 && segment.count >= 0 &&
           size_t(segment.offset) + size_t(segment.count) <= shape.vertices.size();
}

} // namespace

// The returned reference points into shape.segments, so the next append may invalidate it.
FeatureSegment& ShapeData::appendSegment(Record& shape, int32_t flags, const Vertex* vertices,
                                         int32_t count) {
    if (count < 0) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeData::appendSegment() -> negative count : {}", count);
        count = 0;
    }
    // Starting where the last segment ends keeps the segments contiguous, which the index lookups
    // rely on.
    const int32_t offset =
            shape.segments.empty() ? 0 : shape.segments.back().offset + shape.segments.back().count;
    // Without source vertices only the segment is recorded; the vertex list then has to be filled
    // by the caller or, as for ensureSegments(), already hold them.
    if (vertices && count > 0) {
        // The source may lie in this very vertex list, which may move when it grows.
        const std::vector<Vertex> copy(vertices, vertices + count);
        // The list grows but never shrinks, and vertices already lying past the last segment are
        // overwritten. With offset 4, count 3 and 5 vertices present, it grows to 7 and positions
        // 4 to 6 are written.
        if (shape.vertices.size() < size_t(offset) + size_t(count)) {
            shape.vertices.resize(size_t(offset) + size_t(count));
        }
        std::copy(copy.begin(), copy.end(), shape.vertices.begin() + offset);
    }
    shape.segments.push_back({offset, count, flags, -1});
    return shape.segments.back();
}

FeatureSegment& ShapeData::addSegment(Record& shape, int32_t count, PointSet) {
    return appendSegment(shape, FeatureSegment::Points, nullptr, count);
}

FeatureSegment& ShapeData::addSegment(Record& shape, int32_t count, OpenChain) {
    return appendSegment(shape, FeatureSegment::LineStrip, nullptr, count);
}

FeatureSegment& ShapeData::addSegment(Record& shape, int32_t count, ClosedRing) {
    return appendSegment(shape, FeatureSegment::Contour, nullptr, count);
}

// Callers use the result mainly as a test for null, since the lookups find nothing in a record
// without segments. The pointer is good until the segment list next grows.
FeatureSegment* ShapeData::ensureSegments(Record& shape) {
    if (!shape.segments.empty()) {
        return &shape.segments.front();
    }
    const int32_t count = static_cast<int32_t>(shape.vertices.size());
    switch (highestKind(shape.flags)) {
    case Record::KindSingleVertex:
        // The minimum keeps an empty record at count 0 instead of claiming a vertex that does not
        // exist.
        return &appendSegment(shape, FeatureSegment::SingleVertex, nullptr, std::min(count, 1));
    case Record::KindPolygons:
        return &appendSegment(shape, FeatureSegment::Contour, nullptr, count);
    case Record::KindLines: return &appendSegment(shape, FeatureSegment::LineStrip, nullptr, count);
    case Record::KindPoints: return &appendSegment(shape, FeatureSegment::Points, nullptr, count);
    default: return nullptr;
    }
}

int32_t ShapeData::edgeCount(const FeatureSegment& segment) {
    const int32_t n = segment.count;
    if (segment.kind & FeatureSegment::Points) {
        return 0;
    }
    if (segment.kind & FeatureSegment::LineStrip) {
        return n >= 2 ? n - 1 : 0;
    }
    if (segment.kind & FeatureSegment::Contour) {
        // With two vertices the closing edge would run back over the first one, so it is not
        // counted.
        return n >= 3 ? n : (n == 2 ? 1 : 0);
    }
    // Reached by single-vertex segments, whose kind has none of the three bits tested above.
    return 0;
}

int32_t ShapeData::edgeCount(const Record& shape) {
    int32_t total = 0;
    for (const FeatureSegment& segment : shape.segments) {
        total += edgeCount(segment);
    }
    return total;
}

// Walks the segments with a running edge total. Take an open chain of 3 vertices followed by a
// ring of 4 at offset 3: edge 5 passes the chain's 2 edges, becomes local edge 3 of the ring, and
// joins vertices 6 and 3.
EdgeLocation ShapeData::locateEdge(const Record& shape, int32_t edge) {
    if (edge < 0) {
        return {};
    }
    int32_t before = 0;
    for (size_t k = 0; k < shape.segments.size(); ++k) {
        const FeatureSegment& segment = shape.segments[k];
        const int32_t edges = edgeCount(segment);
        // Segments without edges are passed over here, because edge is at least before at this
        // point.
        if (edge < before + edges) {
            const int32_t local = edge - before;
            const int32_t first = segment.offset + local;
            // Only a ring's last edge has no next vertex in its segment and so wraps to the
            // segment's first one.
            const int32_t second = local + 1 < segment.count ? first + 1 : segment.offset;
            return {local, static_cast<int32_t>(k), first, second};
        }
        before += edges;
    }
    return {};
}

ShapePosition ShapeData::locateVertex(const Record& shape, int32_t index, bool clamp) {
    if (index < 0) {
        return {};
    }
    for (size_t k = 0; k < shape.segments.size(); ++k) {
        const FeatureSegment& segment = shape.segments[k];
        if (index >= segment.offset && index < segment.offset + segment.count) {
            return {index, index - segment.offset, static_cast<int32_t>(k)};
        }
    }
    if (clamp && !shape.segments.empty()) {
        const FeatureSegment& last = shape.segments.back();
        // The position returned is the end of the last segment, not the index asked for: if the
        // segments cover 0 to 6, index 50 gives global 7.
        return {last.offset + last.count, last.count,
                static_cast<int32_t>(shape.segments.size() - 1)};
    }
    return {};
}

// The default segment has to exist before locateVertex() runs, as that searches segments and not
// the vertex list. The position returned is the one located before the insertion, so it does not
// name the new vertex itself.
ShapePosition ShapeData::insertVertexAfter(Record& shape, int32_t index, const Vertex& vertex) {
    if (index < 0 || !ensureSegments(shape)) {
        return {};
    }
    const ShapePosition located = locateVertex(shape, index, true);
    if (located.global < 0) {
        return {};
    }
    ShapeCursor cursor{&shape, located.segment};
    if (Plan::Shape::InsertVertices(cursor, located.local + 1, &vertex, 1).global < 0) {
        return {};
    }
    return located;
}

// Works out new offsets as it goes, since each repeated vertex pushes the later segments back. Two
// rings of 4 vertices at offsets 0 and 4 become chains of 5 at offsets 0 and 5. The parent of each
// segment is carried over.
void ShapeData::closedCopy(const Record& source, Record& destination) {
    Record result;
    result.flags = (source.flags & ~uint32_t(Record::KindPoints | Record::KindPolygons |
                                             Record::KindSingleVertex)) |
                   Record::KindLines;
    // One extra place per segment covers the repeated first vertices.
    result.vertices.reserve(source.vertices.size() + source.segments.size());
    result.segments.reserve(source.segments.size());
    // One pass rebuilds the vertex list with every segment's first vertex repeated at its end.
    for (const FeatureSegment& segment : source.segments) {
        FeatureSegment chain = segment;
        // The mask drops bit 1 and bits 3 to 7, and the chain bit is then set: a ring with kind
        // 0x108 becomes 0x104.
        chain.kind = (segment.kind & ~0xFA) | FeatureSegment::LineStrip;
        chain.offset = static_cast<int32_t>(result.vertices.size());
        if (inRange(source, segment)) {
            const auto first = source.vertices.begin() + segment.offset;
            result.vertices.insert(result.vertices.end(), first, first + segment.count);
            if (segment.count > 0) {
                result.vertices.push_back(*first);
                ++chain.count;
            }
        } else {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "ShapeData::closedCopy() -> segment outside the vertex list : {} + {}",
                    segment.offset, segment.count);
            // The segment stays in the list with no vertices, so that segment indices, and the
            // parents that refer to them, remain valid.
            chain.count = 0;
        }
        result.segments.push_back(chain);
    }
    destination = std::move(result);
}

ShapeData::Record ShapeData::closedCopy(const Record& source) {
    Record result;
    closedCopy(source, result);
    return result;
}

// On failure the destination is left as it was. On success it keeps its own flags apart from the
// kind bits, which come from the source.
bool ShapeData::extractSegment(const Record& source, int32_t segment, Record& destination) {
    if (segment < 0 || size_t(segment) >= source.segments.size()) {
        return false;
    }
    const FeatureSegment& part = source.segments[size_t(segment)];
    if (!inRange(source, part)) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ShapeData::extractSegment() -> segment outside the vertex list : {}", segment);
        return false;
    }
    Record result;
    result.flags = (destination.flags & ~uint32_t(Record::KindMask)) | highestKind(source.flags);
    // The mask drops bit 0 and everything above bit 7, so kind 0x109 is stored as 0x08.
    // appendSegment() copies the vertices to offset 0 of the new record.
    appendSegment(result, part.kind & 0xFE, source.vertices.data() + part.offset, part.count);
    destination = std::move(result);
    return true;
}

// Counts by parent alone, whatever the kind of the segment.
int32_t ShapeData::outerContourCount(const Record& shape) {
    return static_cast<int32_t>(
            std::count_if(shape.segments.begin(), shape.segments.end(),
                          [](const FeatureSegment& s) { return s.parent == -1; }));
}

// outerContourIndex() turns the ring number into a segment index, and a negative one leaves the
// destination untouched.
bool ShapeData::extractPolygon(const Record& source, int32_t ring, Record& destination) {
    const int32_t outer = source.outerContourIndex(ring);
    if (outer < 0) {
        return false;
    }
    Record result;
    result.flags = (destination.flags &
                    ~uint32_t(Record::KindPoints | Record::KindLines | Record::KindSingleVertex)) |
                   Record::KindPolygons;
    // Copies one ring to the end of the result; the parent is set afterwards because
    // appendSegment() starts it at -1.
    const auto append = [&](const FeatureSegment& segment, int32_t parent) {
        if (!inRange(source, segment)) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "ShapeData::extractPolygon() -> segment outside the vertex list : {} + {}",
                    segment.offset, segment.count);
            return;
        }
        appendSegment(result, FeatureSegment::Contour, source.vertices.data() + segment.offset,
                      segment.count)
                .parent = parent;
    };
    append(source.segments[size_t(outer)], -1);
    for (const FeatureSegment& segment : source.segments) {
        if (segment.parent == outer) {
            // The outer ring was appended first and is segment 0 of the result, so the holes'
            // parent changes from its old index to 0.
            append(segment, 0);
        }
    }
    destination = std::move(result);
    return true;
}

// Not the opposite of isSinglePart(): a polygons record without outer rings fails both tests.
bool ShapeData::isMultiPart(const Record& shape) {
    return (shape.flags & Record::KindPolygons) && outerContourCount(shape) >= 2;
}

bool ShapeData::isSinglePart(const Record& shape) {
    return (shape.flags & Record::KindPolygons) && outerContourCount(shape) == 1;
}

bool ShapeData::triangulate(Record& shape, uint8_t plane) {
    // Both lists are emptied before any work, so a run that triangulates nothing leaves no earlier
    // triangles behind.
    shape.indices.clear();
    shape.addedVertices.clear();
    PolygonTriangulator triangulator;
    triangulator.plane = plane;
    bool any = false;
    // The holes of every outer ring, in segment order, found in one pass (a shape of many parts
    // would otherwise scan all segments once per part).
    const size_t segmentCount = shape.segments.size();
    // Counts are stored one slot above the parent, so that the running sum turns them into start
    // positions. Parents -1, 0, 0, -1, 3 give starts 0, 2, 2, 2, 3, 3 and holes 1, 2, 4: ring 0
    // owns holes 1 and 2, ring 3 owns hole 4.
    std::vector<uint32_t> holeStart(segmentCount + 1, 0);
    for (const FeatureSegment& s : shape.segments) {
        if (s.parent >= 0 && size_t(s.parent) < segmentCount) {
            ++holeStart[size_t(s.parent) + 1];
        }
    }
    for (size_t k = 0; k < segmentCount; ++k) {
        holeStart[k + 1] += holeStart[k];
    }
    std::vector<uint32_t> holes(holeStart[segmentCount]);
    {
        // The write positions advance while filling, so they are a copy; holeStart is still needed
        // below to bound each ring's holes.
        std::vector<uint32_t> fill(holeStart.begin(), holeStart.end() - 1);
        for (size_t h = 0; h < segmentCount; ++h) {
            const int32_t parent = shape.segments[h].parent;
            // Must match the test in the counting pass, or a write could land in another ring's
            // range.
            if (parent >= 0 && size_t(parent) < segmentCount) {
                holes[fill[size_t(parent)]++] = static_cast<uint32_t>(h);
            }
        }
    }
    for (size_t k = 0; k < segmentCount; ++k) {
        if (shape.segments[k].parent != -1) {
            continue;
        }
        triangulator.rings.clear();
        const auto addRing = [&](const FeatureSegment& s) {
            // Negative values are raised to 0, as they would turn into huge unsigned numbers.
            triangulator.rings.push_back(
                    {uint64_t(std::max(s.offset, 0)), uint64_t(std::max(s.count, 0))});
        };
        // The outer ring goes in first, followed by its holes.
        addRing(shape.segments[k]);
        for (uint32_t h = holeStart[k]; h < holeStart[k + 1]; ++h) {
            addRing(shape.segments[holes[h]]);
        }
        // The vertices are read as one run of doubles, 3 per vertex, which the size assertion at
        // the top makes possible.
        const double* vertices = shape.vertices.empty() ? nullptr : &shape.vertices[0].x;
        if (triangulator.triangulatePolygon(vertices, shape.vertices.size(), 3)) {
            shape.appendTriangles(triangulator.indices, triangulator.addedVertices);
            any = true;
        }
    }
    return any;
}

// The corners come in order around the outline, with the derived one opposite b. For a (0,0,0), b
// (4,0,0) and c (4,0,3) it is (0,0,3).
std::array<double3, 4> ParallelogramCorners(const double3& a, const double3& b, const double3& c) {
    return {a, b, c, a - b + c};
}

const std::vector<double3>& BuildTemplateShapeVertices(int kind, const double3& a, const double3& b,
                                                       const double3& c, bool close) {
    static std::vector<double3> scratch[16];
    static std::atomic<uint32_t> counter{0};
    // The atomic counter gives calls on different threads different lists until the 16 have been
    // used in turn.
    std::vector<double3>& out = scratch[(counter.fetch_add(1) + 1) % 16];
    out.clear();
    // Three points on one line (the pointer still on the second one, say) span no area; nor
    // does a sliver a billion times longer than it is wide.
    const double3 across = b - a;
    const double3 along = c - b;
    const double longest = std::max(length(across), length(along));
    // The cross product's length is the parallelogram's area, so it is compared with a squared
    // length. Three equal points give 0 > 0 and return the empty list; the negated form also
    // catches NaN.
    if (!(length(cross(across, along)) > 1e-9 * longest * longest)) return out;
    if (kind == 2) {
        const auto corners = ParallelogramCorners(a, b, c);
        out.assign(corners.begin(), corners.end());
    } else if (kind == 3) {
        // The midpoint of a and c is the parallelogram's centre, and the two vectors are its sides
        // at b.
        const auto outline = EllipseOutline((a + c) * 0.5, c - b, a - b);
        out.assign(outline.begin(), outline.end());
    }
    if (close && !out.empty()) {
        out.push_back(out.front());
    }
    return out;
}

// The box must hold valid bounds beforehand, since it is widened and not reset; n of 0 changes
// nothing.
void ExpandBoundsByPoints(double box[6], const double3* points, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            // With the box value as first argument, std::min and std::max keep it when a
            // coordinate is NaN.
            box[axis] = std::min(box[axis], points[i][axis]);
            box[axis + 3] = std::max(box[axis + 3], points[i][axis]);
        }
    }
}

} // namespace Tarn
