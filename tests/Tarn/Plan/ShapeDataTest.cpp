/*
 * Exercises the functions that edit a shape record: a flat vertex list, segments that cut it into
 * consecutive runs, triangle indices and kind flags. Small records are built in which the x of a
 * vertex tells where it came from, passed through a function, and compared as lists of x values
 * and offset/count pairs, so a misplaced vertex or a stale offset shows directly. Segments lie
 * back to back, so a vertex added to or removed from one shifts the offsets of those behind it. A
 * segment's parent is the index of the ring it is a hole of, or -1. The later tests build on this
 * layout for closing rings, extracting parts, triangulating and template outlines.
 */
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Plan/Shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Tarn::EdgeLocation;
using Tarn::ShapeCursor;
using Tarn::ShapeData;
using Tarn::ShapePosition;
using Tarn::Impl::FeatureSegment;
using Record = Tarn::ShapeData::Record;
using filament::math::double3;

namespace {

// A record of `kind` whose segments have the given counts; vertex i is (i, 0, 0).
Record makeShape(uint32_t kind, std::vector<std::pair<int32_t, int32_t>> segments) {
    Record shape;
    shape.flags = kind;
    for (auto [count, parent] : segments) {
        std::vector<double3> v;
        for (int32_t i = 0; i < count; ++i) {
            // The record's list does not grow until the segment is appended, so the size of v has
            // to be added to keep the numbering running. Counts 3 and 2 give x = 0, 1, 2 and then
            // 3, 4.
            v.push_back(double3(double(shape.vertices.size() + v.size()), 0, 0));
        }
        // The parent goes in through the returned reference at once, since a further append may
        // move the segment list. The segments are contours whatever the kind of the record.
        ShapeData::appendSegment(shape, FeatureSegment::Contour, v.data(), count).parent = parent;
    }
    return shape;
}

// Reduces the vertices to their x, which in records from makeShape is the original index. After an
// edit the list therefore reads as the new order of the old vertices.
std::vector<double> xs(const Record& shape) {
    std::vector<double> out;
    for (const double3& v : shape.vertices) {
        out.push_back(v.x);
    }
    return out;
}

// Leaves out kind and parent, so a test of moved vertices compares just the layout of the runs.
std::vector<std::pair<int32_t, int32_t>> offsetsAndCounts(const Record& shape) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const FeatureSegment& s : shape.segments) {
        out.push_back({s.offset, s.count});
    }
    return out;
}

} // namespace

TEST(ShapeData, AppendAndAddSegmentsFollowTheLastSegment) {
    Record shape;
    const double3 three[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The fields of a segment are offset, count, kind and parent; the parent stays -1 unless the
    // caller sets it.
    EXPECT_EQ(ShapeData::appendSegment(shape, 8, three, 3), (FeatureSegment{0, 3, 8, -1}));
    EXPECT_EQ(shape.vertices.size(), 3u);
    EXPECT_EQ(ShapeData::appendSegment(shape, 4, three, 2), (FeatureSegment{3, 2, 4, -1}));
    // The second segment starts at vertex 3, so vertex 4 is its second one and equals three[1].
    EXPECT_EQ(shape.vertices[4], three[1]);

    // Without vertices only the record is appended; the variants differ by their flags.
    EXPECT_EQ(ShapeData::addSegment(shape, 4, ShapeData::ClosedRing{}),
              (FeatureSegment{5, 4, 8, -1}));
    // The offset comes from the end of the last segment and not from the size of the vertex list:
    // 5 + 4 = 9, although the list still holds 5 vertices.
    EXPECT_EQ(ShapeData::addSegment(shape, 2, ShapeData::OpenChain{}),
              (FeatureSegment{9, 2, 4, -1}));
    EXPECT_EQ(ShapeData::addSegment(shape, 1, ShapeData::PointSet{}),
              (FeatureSegment{11, 1, 2, -1}));
    EXPECT_EQ(shape.vertices.size(), 5u);

    // Appending the record's own vertices survives the list growing under them.
    Record self = makeShape(4, {{3, -1}});
    // The source pointer points into the list that is about to grow, so the vertices have to be
    // secured before a reallocation frees the old storage.
    ShapeData::appendSegment(self, 8, self.vertices.data(), 3);
    EXPECT_EQ(xs(self), (std::vector<double>{0, 1, 2, 0, 1, 2}));

    // A negative count is refused as empty instead of corrupting the offsets.
    EXPECT_EQ(ShapeData::appendSegment(self, 8, nullptr, -5).count, 0);
}

// A record without segments gets one that starts at 0, its kind derived from the record's flags.
// Bits 1, 2 and 4 give segment kinds 2, 4 and 8 over the whole vertex list, and with several bits
// set the highest decides, so 2 | 4 becomes 8. Bit 8 takes at most one vertex: 3 vertices give a
// count of 1, none gives 0. Flags of 0 give a null pointer.
TEST(ShapeData, DefaultSegmentsByKind) {
    struct Case {
        uint32_t kind;
        size_t vertices;
        bool made;
        FeatureSegment expected;
    };
    const Case cases[] = {
            {1, 4, true, {0, 4, 2, -1}},     {2, 4, true, {0, 4, 4, -1}},
            {4, 4, true, {0, 4, 8, -1}},     {4, 0, true, {0, 0, 8, -1}},
            {2 | 4, 3, true, {0, 3, 8, -1}}, {8, 3, true, {0, 1, 16, -1}},
            {8, 0, true, {0, 0, 16, -1}},    {0, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        Record shape;
        shape.flags = c.kind;
        shape.vertices.resize(c.vertices);
        FeatureSegment* first = ShapeData::ensureSegments(shape);
        // This has to be an ASSERT, because the pointer is dereferenced right after it.
        ASSERT_EQ(first != nullptr, c.made);
        if (c.made) {
            EXPECT_EQ(*first, c.expected);
        }
    }
    // A record that has segments keeps them.
    Record shape = makeShape(4, {{3, -1}, {2, 0}});
    EXPECT_EQ(ShapeData::ensureSegments(shape), &shape.segments[0]);
    EXPECT_EQ(shape.segments.size(), 2u);
}

// An open chain of n vertices has n - 1 edges and a ring has n, but a ring of 2 counts a single
// edge instead of the same one there and back. With both bits set, as in 4 | 8, the open chain
// decides: 3 vertices give 2 edges. Kinds 2, 16 and 0x20 have none.
TEST(ShapeData, EdgesPerSegmentKindAndTheirVertices) {
    struct Case {
        int32_t kind;
        int32_t count;
        int32_t edges;
    };
    const Case cases[] = {
            {2, 5, 0}, {4, 1, 0}, {4, 2, 1},  {4, 5, 4},    {8, 1, 0},     {8, 2, 1},
            {8, 3, 3}, {8, 5, 5}, {16, 1, 0}, {0x20, 4, 0}, {4 | 8, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeData::edgeCount(FeatureSegment{0, c.count, c.kind, -1}), c.edges)
                << c.kind << " x " << c.count;
    }

    // Ring of 3, open chain of 3, ring of 2: edges 0-2, 3-4, 5.
    Record shape;
    ShapeData::addSegment(shape, 3, ShapeData::ClosedRing{});
    ShapeData::addSegment(shape, 3, ShapeData::OpenChain{});
    ShapeData::addSegment(shape, 2, ShapeData::ClosedRing{});
    // addSegment wrote segments alone, so the list is sized by hand to the 3 + 3 + 2 vertices they
    // span.
    shape.vertices.resize(8);
    // An edge location holds the edge's index within its segment, the segment, and the global
    // start and end vertices. Edge 2 closes the first ring, so it runs from vertex 2 back to 0.
    // Edge 4 comes after the ring's 3 edges, which makes it edge 1 of segment 1, from vertex 4 to
    // 5. Numbers outside 0 to 5 give the default location.
    const std::pair<int32_t, EdgeLocation> edges[] = {
            {0, {0, 0, 0, 1}}, {2, {2, 0, 2, 0}}, {3, {0, 1, 3, 4}}, {4, {1, 1, 4, 5}},
            {5, {0, 2, 6, 7}}, {6, {}},           {-1, {}},
    };
    for (const auto& [edge, expected] : edges) {
        EXPECT_EQ(ShapeData::locateEdge(shape, edge), expected) << edge;
    }
    EXPECT_EQ(ShapeData::edgeCount(shape), 6);
}

// A position holds the global index, the index within the segment and the segment. With the last
// argument true, an index past the end becomes the place behind the last vertex, so 9 turns into
// {5, 2, 1}; a negative index is refused either way.
TEST(ShapeData, LocateAndInsertAfterGlobalIndices) {
    // Segments {0, 3} and {3, 2}.
    const Record base = makeShape(4, {{3, -1}, {2, -1}});
    EXPECT_EQ(ShapeData::locateVertex(base, 4, false), (ShapePosition{4, 1, 1}));
    EXPECT_EQ(ShapeData::locateVertex(base, 9, false), (ShapePosition{}));
    EXPECT_EQ(ShapeData::locateVertex(base, 9, true), (ShapePosition{5, 2, 1}));
    EXPECT_EQ(ShapeData::locateVertex(base, -1, true), (ShapePosition{}));

    struct Case {
        const char* name;
        int32_t after;
        ShapePosition returned;
        std::vector<double> vertices; // x of every vertex, the new one is 99
        std::vector<std::pair<int32_t, int32_t>> segments;
    };
    // The returned position is the one found for the given index, not that of the new vertex:
    // after 1 returns {1, 1, 0} while the vertex lands at 2. An insertion after vertex 2 still
    // belongs to the first segment, which grows to 4 and moves the second from offset 3 to 4.
    const Case cases[] = {
            {"inside the second segment", 4, {4, 1, 1}, {0, 1, 2, 3, 4, 99}, {{0, 3}, {3, 3}}},
            {"inside the first segment", 1, {1, 1, 0}, {0, 1, 99, 2, 3, 4}, {{0, 4}, {4, 2}}},
            {"end of the first segment", 2, {2, 2, 0}, {0, 1, 2, 99, 3, 4}, {{0, 4}, {4, 2}}},
            {"past the last vertex", 40, {5, 2, 1}, {0, 1, 2, 3, 4, 99}, {{0, 3}, {3, 3}}},
            {"negative index", -1, {}, {0, 1, 2, 3, 4}, {{0, 3}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record shape = base;
        EXPECT_EQ(ShapeData::insertVertexAfter(shape, c.after, double3(99, 0, 0)), c.returned);
        EXPECT_EQ(xs(shape), c.vertices);
        EXPECT_EQ(offsetsAndCounts(shape), c.segments);
    }

    // An empty polygon gets its default ring and the vertex becomes vertex 0.
    Record empty;
    empty.flags = 4;
    // Index 0 does not exist yet in an empty record, so it is taken as the end and the vertex goes
    // in at 0 instead of behind it.
    EXPECT_EQ(ShapeData::insertVertexAfter(empty, 0, double3(7, 0, 0)), (ShapePosition{0, 0, 0}));
    EXPECT_EQ(xs(empty), std::vector<double>{7});
    EXPECT_EQ(empty.segments[0], (FeatureSegment{0, 1, 8, -1}));

    // Without segments and kind nothing can be inserted.
    Record unknown;
    EXPECT_EQ(ShapeData::insertVertexAfter(unknown, 0, double3(7, 0, 0)), (ShapePosition{}));
    EXPECT_TRUE(unknown.vertices.empty());
}

// A cursor names a record and a segment, and resolving it fills in the segment's vertex and edge
// ranges. The edits below build on each other's results, so their order matters: every expected
// list starts from the one before.
TEST(ShapeData, CursorInsertAndRemove) {
    using Tarn::Plan::Shape;
    Record shape = makeShape(4, {{3, -1}, {0, -1}, {2, -1}});
    shape.indices = {0, 1, 2};

    ShapeCursor cursor{&shape, 2};
    // Segment 2 has a ring of 3 edges and an empty segment before it, so its edges start at 3. Its
    // own 2 vertices form one edge, which ends the range at 4.
    ASSERT_TRUE(Shape::ResolveVertexIndex(cursor));
    EXPECT_EQ(cursor.edgesBefore, 3);
    EXPECT_EQ(cursor.edgeEnd, 4);
    EXPECT_EQ(cursor.first, 3);
    EXPECT_EQ(cursor.end, 5);

    // Out-of-range segments are clamped and leave the derived values zero.
    ShapeCursor beyond{&shape, 7};
    EXPECT_FALSE(Shape::ResolveVertexIndex(beyond));
    // An index too high is clamped to the number of segments, here 3, and one too low to -1.
    // Neither names a segment, so resolving still fails.
    EXPECT_EQ(beyond.segment, 3);
    EXPECT_EQ(beyond.first + beyond.end + beyond.edgesBefore + beyond.edgeEnd, 0);
    ShapeCursor before{&shape, -4};
    EXPECT_FALSE(Shape::ResolveVertexIndex(before));
    EXPECT_EQ(before.segment, -1);
    EXPECT_EQ(Shape::RemoveVertex(before, 0), (ShapePosition{}));

    // Removing with a local index of 99 removes the segment's last vertex.
    ShapeCursor first{&shape, 0};
    // The local index is clamped to the last vertex, 2. The returned position is where that vertex
    // stood, and the two segments behind it move forward by one.
    EXPECT_EQ(Shape::RemoveVertex(first, 99), (ShapePosition{2, 2, 0}));
    EXPECT_EQ(xs(shape), (std::vector<double>{0, 1, 3, 4}));
    EXPECT_EQ(offsetsAndCounts(shape),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 0}, {2, 2}}));
    EXPECT_EQ(first.end, 2); // the cursor was refreshed
    EXPECT_TRUE(shape.indices.empty()) << "triangles over the old numbering are dropped";

    // An empty segment gives no position and changes nothing.
    ShapeCursor empty{&shape, 1};
    EXPECT_EQ(Shape::RemoveVertex(empty, 0), (ShapePosition{}));
    EXPECT_EQ(shape.vertices.size(), 4u);

    // Insertion clamps its local index to 0..count and takes the array in order; the copies
    // form repeats one vertex.
    const double3 two[] = {{8, 0, 0}, {9, 0, 0}};
    // The segment is empty, so local index 5 is clamped to 0 and the vertices go in at its offset
    // 2. The last segment moves from 2 to 4.
    EXPECT_EQ(Shape::InsertVertices(empty, 5, two, 2), (ShapePosition{2, 0, 1}));
    EXPECT_EQ(xs(shape), (std::vector<double>{0, 1, 8, 9, 3, 4}));
    EXPECT_EQ(offsetsAndCounts(shape),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 2}, {4, 2}}));
    ShapeCursor last{&shape, 2};
    EXPECT_EQ(Shape::InsertVertices(last, -3, double3(5, 0, 0), 2), (ShapePosition{4, 0, 2}));
    EXPECT_EQ(xs(shape), (std::vector<double>{0, 1, 8, 9, 5, 5, 3, 4}));

    // Inserting the record's own vertices is safe although the list may move.
    EXPECT_EQ(Shape::InsertVertices(first, 0, shape.vertices.data() + 6, 2).global, 0);
    EXPECT_EQ(xs(shape), (std::vector<double>{3, 4, 0, 1, 8, 9, 5, 5, 3, 4}));
}

// Turns polygon rings into open chains that end where they began, so a ring of 4 becomes 5
// vertices. An empty ring has no first vertex to repeat and stays at 0, now at offset 5 + 4 = 9.
TEST(ShapeData, ClosedCopyRepeatsEveryFirstVertex) {
    Record polygon = makeShape(4 | 0x100, {{4, -1}, {3, 0}, {0, -1}});
    polygon.segments[0].kind = 8 | 1 | 0x200;
    polygon.indices = {0, 1, 2};

    const Record lines = ShapeData::closedCopy(polygon);
    // The polygon bit 4 gives way to the line bit 2, and 0x100 is carried over. The segments
    // follow the same pattern, 8 becoming 4 with the other bits kept.
    EXPECT_EQ(lines.flags, 2u | 0x100);
    EXPECT_EQ(xs(lines), (std::vector<double>{0, 1, 2, 3, 0, 4, 5, 6, 4}));
    EXPECT_EQ(offsetsAndCounts(lines),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, 4}, {9, 0}}));
    EXPECT_EQ(lines.segments[0].kind, 4 | 1 | 0x200);
    EXPECT_EQ(lines.segments[1].kind, 4);
    EXPECT_EQ(lines.segments[1].parent, 0);
    EXPECT_TRUE(lines.indices.empty());

    // Source and destination may be one record.
    Record same = polygon;
    // The result is longer than the source, so writing in place must not overwrite vertices that
    // are still to be read.
    ShapeData::closedCopy(same, same);
    EXPECT_EQ(same, lines);
}

TEST(ShapeData, ExtractSegmentAndPolygon) {
    // Two outer rings; the second has a hole that is stored before it.
    Record shape = makeShape(4, {{4, -1}, {3, 2}, {4, -1}});
    shape.segments[1].kind = 8 | 1 | 0x100;
    shape.indices = {0, 1, 2};
    EXPECT_EQ(ShapeData::outerContourCount(shape), 2);
    EXPECT_TRUE(ShapeData::isMultiPart(shape));
    EXPECT_FALSE(ShapeData::isSinglePart(shape));

    Record part;
    part.flags = 1 | 2 | 8 | 0x100;
    // The number counts outer rings, not segments: outer ring 1 is segment 2. It is written first,
    // x = 7 to 10, then its hole, whose parent changes from 2 to 0 to match the new record.
    ASSERT_TRUE(ShapeData::extractPolygon(shape, 1, part));
    // Of the flags the destination had before, 0x100 survives, while bits 1, 2 and 8 are replaced
    // by the polygon kind.
    EXPECT_EQ(part.flags, 4u | 0x100);
    EXPECT_EQ(xs(part), (std::vector<double>{7, 8, 9, 10, 4, 5, 6}));
    ASSERT_EQ(part.segments.size(), 2u);
    EXPECT_EQ(part.segments[0], (FeatureSegment{0, 4, 8, -1}));
    EXPECT_EQ(part.segments[1], (FeatureSegment{4, 3, 8, 0}));
    EXPECT_TRUE(part.indices.empty());
    EXPECT_TRUE(ShapeData::isSinglePart(part));

    const Record before = part;
    EXPECT_FALSE(ShapeData::extractPolygon(shape, 2, part));
    EXPECT_FALSE(ShapeData::extractPolygon(shape, -1, part));
    EXPECT_FALSE(ShapeData::extractPolygon(Record{}, 0, part));
    // A failed extraction leaves the destination as it was, including the result of the earlier
    // one.
    EXPECT_EQ(part, before);

    // The part keeps flag bits 1 to 7 of its segment; the highest kind bit wins.
    shape.flags = 2 | 4;
    Record piece;
    piece.flags = 1 | 0x400;
    ASSERT_TRUE(ShapeData::extractSegment(shape, 1, piece));
    EXPECT_EQ(piece.flags, 4u | 0x400);
    EXPECT_EQ(piece.segments, (std::vector<FeatureSegment>{{0, 3, 8, -1}}));
    EXPECT_EQ(xs(piece), (std::vector<double>{4, 5, 6}));
    EXPECT_FALSE(ShapeData::extractSegment(shape, 3, piece));
    EXPECT_FALSE(ShapeData::extractSegment(shape, -1, piece));
    EXPECT_EQ(piece.segments.size(), 1u);

    // Lines and points are never multi-part polygons.
    shape.flags = 2;
    // The record still has its two outer rings; the line flag alone makes both answers false.
    EXPECT_FALSE(ShapeData::isMultiPart(shape));
    EXPECT_FALSE(ShapeData::isSinglePart(shape));
}

TEST(ShapeData, TriangulatesEveryOuterRingWithItsHoles) {
    // Two squares in the ground plane, the first with a square hole stored after the second.
    Record shape;
    shape.flags = 4;
    const auto square = [](double x, double z, double side) {
        // The corners run from (x, z) towards +x and -z. The hole from (3, -3) with side 2 thus
        // lies wholly inside the first square.
        return std::vector<double3>{
                {x, 0, z}, {x + side, 0, z}, {x + side, 0, z - side}, {x, 0, z - side}};
    };
    const auto a = square(0, 0, 10);
    const auto b = square(20, 0, 4);
    const auto hole = square(3, -3, 2);
    ShapeData::appendSegment(shape, 8, a.data(), 4);
    ShapeData::appendSegment(shape, 8, b.data(), 4);
    ShapeData::appendSegment(shape, 8, hole.data(), 4).parent = 0;

    ASSERT_TRUE(ShapeData::triangulate(shape));
    // A ring with a hole gives n + 2h - 2 triangles: 8 vertices and 1 hole make 8. The plain
    // square adds 2, so 10 triangles of 3 indices are expected.
    ASSERT_EQ(shape.indices.size(), 3u * (8 + 2));
    double area = 0.0;
    for (size_t i = 0; i < shape.indices.size(); i += 3) {
        const double3 p = shape.vertices[shape.indices[i]];
        const double3 q = shape.vertices[shape.indices[i + 1]];
        const double3 r = shape.vertices[shape.indices[i + 2]];
        // Half the length of the cross product is the triangle's area whatever its winding. If the
        // hole were filled, the sum would be 116 instead of 112.
        area += length(cross(q - p, r - p)) / 2.0;
    }
    EXPECT_NEAR(area, 100.0 - 4.0 + 16.0, 1e-9);

    Record holesOnly;
    // A parent other than -1 makes the only ring a hole, which leaves no outer ring to
    // triangulate.
    ShapeData::appendSegment(holesOnly, 8, a.data(), 4).parent = 3;
    EXPECT_FALSE(ShapeData::triangulate(holesOnly));
    EXPECT_TRUE(holesOnly.indices.empty());
}

TEST(ShapeData, TemplatesCornersAndBounds) {
    const double3 a(0, 0, 0), b(4, 0, 0), c(4, 0, -2);
    const auto corners = Tarn::ParallelogramCorners(a, b, c);
    // The fourth corner completes the parallelogram as a + c - b: (0, 0, 0) + (4, 0, -2) - (4, 0,
    // 0).
    EXPECT_EQ(corners[3], double3(0, 0, -2));

    const auto& parallelogram = Tarn::BuildTemplateShapeVertices(2, a, b, c, true);
    // The last argument closes the outline, so the 4 corners are followed by the first one again.
    ASSERT_EQ(parallelogram.size(), 5u);
    EXPECT_EQ(parallelogram.front(), parallelogram.back());
    EXPECT_EQ(parallelogram[2], c);

    // The ellipse is inscribed in the parallelogram: 32 points around its centre, within it.
    const auto ellipse = Tarn::BuildTemplateShapeVertices(3, a, b, c, false);
    ASSERT_EQ(ellipse.size(), 32u);
    double3 sum(0.0);
    for (const double3& p : ellipse) {
        sum += p;
        EXPECT_GE(p.x, -1e-9);
        EXPECT_LE(p.x, 4 + 1e-9);
        EXPECT_GE(p.z, -2 - 1e-9);
        EXPECT_LE(p.z, 1e-9);
    }
    EXPECT_NEAR(length(sum / 32.0 - (a + c) / 2.0), 0.0, 1e-12);
    EXPECT_TRUE(Tarn::BuildTemplateShapeVertices(7, a, b, c, true).empty());

    // Each call takes the next of 16 scratch lists: a result survives 15 further calls.
    const auto& kept = Tarn::BuildTemplateShapeVertices(2, a, b, c, false);
    for (int i = 0; i < 15; ++i) {
        Tarn::BuildTemplateShapeVertices(3, a, b, c, false);
    }
    EXPECT_EQ(kept.size(), 4u);
    Tarn::BuildTemplateShapeVertices(3, a, b, c, false);
    EXPECT_EQ(kept.size(), 32u) << "the 16th call reuses the list";

    // The box holds the three minima, then the three maxima. No points leave it alone; the four
    // corners widen x to 0..4, y to 0..2 and z to -2..2.
    double box[6] = {1, 1, 1, 2, 2, 2};
    Tarn::ExpandBoundsByPoints(box, corners.data(), 0);
    EXPECT_EQ(box[0], 1.0);
    Tarn::ExpandBoundsByPoints(box, corners.data(), 4);
    EXPECT_EQ((std::vector<double>(box, box + 6)), (std::vector<double>{0, 0, -2, 4, 2, 2}));
}
