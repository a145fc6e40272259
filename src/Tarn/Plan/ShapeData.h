#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/Feature.h"

namespace Tarn {

/// A vertex position in a shape record: global index in the vertex list, index within its
/// segment and segment index; all -1 when there is no such position.
struct ShapePosition {
    int32_t global = -1;
    int32_t local = -1;
    int32_t segment = -1;

    bool operator==(const ShapePosition&) const = default;
};

/// An edge of a shape record: its index within its segment, the segment and the global indices
/// of its two vertices (the second wraps to the segment's first vertex on a ring's last edge);
/// all -1 when no segment holds the edge.
struct EdgeLocation {
    int32_t edge = -1;
    int32_t segment = -1;
    int32_t first = -1;
    int32_t second = -1;

    bool operator==(const EdgeLocation&) const = default;
};

/**
 * Points into one segment of a shape record for inserting and removing vertices there
 * (`Tarn::Plan::Shape::InsertVertices`, `RemoveVertex`). `shape` and `segment` are set by the
 * caller; `Tarn::Plan::Shape::ResolveVertexIndex` derives the rest: the number of edges before
 * the segment, the edge index just after it, and its first and end vertex index.
 */
struct ShapeCursor {
    Impl::FeatureD* shape = nullptr; // not owned
    int32_t segment = -1;
    int32_t edgesBefore = 0;
    int32_t edgeEnd = 0;
    int32_t first = 0;
    int32_t end = 0;
};

/**
 * Operations on the shape record (`Tarn::Impl::Feature` of double) of geometry items and plan
 * shapes, shared by the plan view, the shape commands and the shape operations.
 *
 * Record kinds (`flags`): 1 points, 2 lines, 4 polygons, 8 single-vertex segments. Segment kinds:
 * 2 point set, 4 open chain, 8 closed ring, 16 single vertex. A point set has no edges; an open
 * chain of n vertices n - 1 (none below 2); a closed ring n, except that a ring of 2 vertices has
 * 1 and a smaller ring none. Every operation that changes a segment's count re-derives the
 * offset of each later segment, so the segments keep covering the vertex list in order.
 */
struct ShapeData {
    using Record = Impl::FeatureD;
    using Vertex = filament::math::double3;

    /// Tags of the three `addSegment` variants.
    struct PointSet {};
    struct OpenChain {};
    struct ClosedRing {};

    /// Appends the segment {end of the last segment (0 when none), count, flags, parent -1};
    /// when `vertices` is given and count > 0, grows the vertex list to reach the segment's end
    /// and copies the vertices there. A negative count is taken as 0 (and logged).
    static Impl::FeatureSegment& appendSegment(Record& shape, int32_t flags, const Vertex* vertices,
                                               int32_t count);

    /// Appends a segment of `count` vertices without touching the vertex list: a point set
    /// (flags 2), an open chain (4) or a closed ring (8).
    static Impl::FeatureSegment& addSegment(Record& shape, int32_t count, PointSet);
    static Impl::FeatureSegment& addSegment(Record& shape, int32_t count, OpenChain);
    static Impl::FeatureSegment& addSegment(Record& shape, int32_t count, ClosedRing);

    /// Gives a record without segments one segment over all its vertices by its kind (the
    /// highest kind bit wins): points a point set, lines an open chain, polygons a closed ring,
    /// kind 8 a single-vertex segment (flags 16) over at most its first vertex. A record with
    /// segments is unchanged. Returns the first segment, or null for a record without segments
    /// and without kind bits.
    static Impl::FeatureSegment* ensureSegments(Record& shape);

    /// Edges of one segment, by the lowest of its point-set, chain and ring bits.
    static int32_t edgeCount(const Impl::FeatureSegment& segment);
    /// Edges of all segments.
    static int32_t edgeCount(const Record& shape);
    /// The segment and vertices of a global edge index (edges run over the segments in order).
    static EdgeLocation locateEdge(const Record& shape, int32_t edge);

    /// The segment that holds a global vertex index: (index, index - first, segment). When none
    /// holds it and `clamp` is set, the end of the last segment (its first + count, its count,
    /// its index). A negative index, or no match without clamping, gives all -1.
    static ShapePosition locateVertex(const Record& shape, int32_t index, bool clamp);

    /// Inserts a vertex after a global index (appended to the last segment when the index lies
    /// past the last vertex), giving the record its default segment first when it has none.
    /// Returns the located position: the new vertex lies at global + 1 when the index was inside
    /// a segment, at global when it was past the end. A negative index, or a record without
    /// segments and kind bits, inserts nothing and returns all -1.
    static ShapePosition insertVertexAfter(Record& shape, int32_t index, const Vertex& vertex);

    /// The outline of a shape as closed lines: a lines record whose segments are open chains
    /// (flag bits 0 and 8 and up kept) that repeat each non-empty segment's first vertex at its
    /// end. `source` and `destination` may be the same record. The triangle list is emptied.
    static void closedCopy(const Record& source, Record& destination);
    static Record closedCopy(const Record& source);

    /// Replaces `destination` by one segment of this record: its low four kind bits become the
    /// source's kind (the highest kind bit when several are set), the segment keeps its flag bits
    /// 1 to 7 and parent -1. False for a segment index outside the segments.
    static bool extractSegment(const Record& source, int32_t segment, Record& destination);

    /// The number of segments with parent -1.
    static int32_t outerContourCount(const Record& shape);

    /// Replaces `destination` by the i-th outer ring (segments with parent -1, in segment order)
    /// and its holes, the holes with parent 0, all closed rings; the destination's kind loses the
    /// bits 1, 2 and 8 and gains 4. False for a ring number out of range.
    static bool extractPolygon(const Record& source, int32_t ring, Record& destination);

    /// For a polygons record: at least two, respectively exactly one, outer rings.
    static bool isMultiPart(const Record& shape);
    static bool isSinglePart(const Record& shape);

    /// Rebuilds the triangle list: every outer ring with the segments whose parent it is,
    /// triangulated in the plane mode of `Tarn::PolygonTriangulator` (0: x and -z), triangles over
    /// global vertex indices. True when at least one outer ring was triangulated.
    static bool triangulate(Record& shape, uint8_t plane = 0);
};

/// The four corners of the parallelogram spanned at B by A and C: A, B, C and A - B + C.
std::array<filament::math::double3, 4> ParallelogramCorners(const filament::math::double3& a,
                                                            const filament::math::double3& b,
                                                            const filament::math::double3& c);

/**
 * Vertices of a drawn template shape: kind 2 the parallelogram corners of A, B, C; kind 3 the
 * 32-point ellipse inscribed in that parallelogram; other kinds, and three points on one line
 * (no area to draw), none. With `close` the first
 * vertex (if any) is repeated at the end. The list is one of 16 scratch lists shared by the
 * process and taken in turn: it stays valid until 16 further calls.
 */
const std::vector<filament::math::double3>&
BuildTemplateShapeVertices(int kind, const filament::math::double3& a,
                           const filament::math::double3& b, const filament::math::double3& c,
                           bool close);

/// Widens a box of six doubles (minimum x, y, z, then maximum x, y, z) to take in n points.
void ExpandBoundsByPoints(double box[6], const filament::math::double3* points, size_t n);

} // namespace Tarn
