/*
 * Checks how points become vertices, indices and draw commands, and how the array beneath them
 * grows. The append calls are measured by counts and by single vertices read back; the split and
 * cull calls return runs of points that are inspected before anything is drawn; the last check
 * sends a clipped line through both stages. Expected counts follow from a segment being a quad of
 * its own, while triangles and points keep one vertex per input point.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Core/PodArray.h"

#include <cstring>
#include <vector>

using namespace filament::math;
using Tarn::CanvasBuffer;
using Tarn::CanvasLayout;

namespace {

// A made-up address with no object behind it. It may be stored or compared, but a buffer that
// followed it while appending would crash these tests.
auto* const kMaterial = reinterpret_cast<filament::MaterialInstance*>(0x10);

// The identity matrix makes the frustum the clip volume itself, bounded at x = 1, so the clipping
// results below can be read straight off the coordinates.
Tarn::Frustum Cube() {
    Tarn::Frustum f;
    f.setFromMatrix(mat4());
    return f;
}

} // namespace

// The exact first block has a lower bound: asking an empty array for 3 gives 4, while asking for
// 13 gives 13. Later growth rounds up, so 5 gives 8 and 14 gives 16.
TEST(PodArray, FirstBlockIsExactThenPowersOfTwoAndNeverShrinks) {
    Tarn::PodArray<int> a;
    a.reserve(3);
    EXPECT_EQ(a.capacity, 4u);
    a.reserve(5);
    EXPECT_EQ(a.capacity, 8u);
    Tarn::PodArray<int> b;
    b.reserve(13);
    EXPECT_EQ(b.capacity, 13u);
    // On an empty array the pointer grow returns starts at element 0, so [12] writes the last of
    // the 13, the one read back after the move.
    b.grow(13)[12] = 42;
    b.reserve(14);
    EXPECT_EQ(b.capacity, 16u);
    EXPECT_EQ(b[12], 42); // elements survive the move to the new block
    b.clear();
    b.reserve(2);
    EXPECT_EQ(b.capacity, 16u);
}

TEST(CanvasBuffer, PolylineSegmentCounts) {
    struct Case {
        std::vector<double3> points;
        bool closed;
        // An open run has one segment fewer than points, and closing adds one. A repeated first
        // point already supplies that one, so the five-point square gives 4 either way. Two closed
        // points give 1, not a way there and back.
        std::size_t segments;
    } cases[] = {
            {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, 3},
            {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, 2},
            {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, false, 4},
            {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, true, 4},
            {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, false, 3},
            {{{0, 0, 0}, {1, 0, 0}}, true, 1},
            {{{0, 0, 0}}, false, 0},
    };
    for (const Case& c : cases) {
        CanvasBuffer b(CanvasLayout::Line);
        auto* command = b.appendPolyline(c.points.data(), c.points.size(), kMaterial,
                                         CanvasBuffer::kDirectionOffset, c.closed, nullptr);
        // Neighbouring segments share no vertices at their joints: 3 segments give 12 vertices and
        // 18 indices. With no segment there is no command either, so callers must expect null.
        EXPECT_EQ(b.vertexCount(), c.segments * 4);
        EXPECT_EQ(b.indices.count, c.segments * 6);
        EXPECT_EQ(command != nullptr, c.segments > 0);
    }
}

TEST(CanvasBuffer, CoincidingEndsCloseOnTheFirstPointAndSegmentsCarryTheirWords) {
    const double3 pts[5] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 1e-5}};
    const Tarn::CanvasLineStyle words{0xff00ff00u, 0x01020304u};
    CanvasBuffer b(CanvasLayout::Line);
    Tarn::CanvasDrawCommand* c = b.appendPolyline(pts, 5, kMaterial, 16, false, &words);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->indexOffset, 0u);
    EXPECT_EQ(c->indexCount, 24u);
    // The highest vertex used, not a count: four segments of four vertices end at 15.
    EXPECT_EQ(c->maxVertex, 15u);
    EXPECT_EQ(c->primitiveType, 4);
    // The last segment runs from point 3 back to point 0 exactly.
    const auto* v = b.vertexAt<Tarn::CanvasLineVertex>(12);
    // From (0, 2, 0) to (0, 0, 0) the unit direction has y = -1 and the length is 2, the two
    // values expected in custom0.
    EXPECT_FLOAT_EQ(v->position[1], 2.0f);
    EXPECT_FLOAT_EQ(v->custom0[1], -1.0f);
    EXPECT_FLOAT_EQ(v->custom0[3], 2.0f);
    EXPECT_EQ(v->color, words.color);
    EXPECT_EQ(v->custom1, words.packed);
    // The fourth segment's six indices start at 3 x 6 = 18. They form two triangles that share the
    // edge 13-14.
    const std::uint32_t quad[6] = {12, 13, 14, 14, 13, 15};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.indices[18 + i], quad[i]);
}

// A batch of polylines writes exactly what one appendPolyline per run writes, also when it is
// large enough to be encoded on several threads.
TEST(CanvasBuffer, PolylineBatchesMatchOnePolylineAtATime) {
    struct Case {
        const char* what;
        int rings;
        bool closed;
    } cases[] = {{"a few open lines", 7, false},
                 {"a few rings", 7, true},
                 {"many rings, on threads", 100000, true}};
    const Tarn::CanvasLineStyle words{0xff00ff00u, 0x01020304u};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs of 0 to 5 points; every third ring repeats its first point last.
        std::vector<float3> points;
        // Each entry is the index just past its run, counted over all points, so an empty run
        // repeats the entry before it.
        std::vector<std::uint32_t> ends;
        for (int r = 0; r < c.rings; ++r) {
            const int n = r % 6;
            for (int k = 0; k < n; ++k) {
                points.emplace_back(float(r) + float(k % 2), float(k / 2), 0.25f * float(k));
            }
            // Of the rings divisible by 3 only those with r % 6 == 3 have enough points: ring 3
            // ends with 4, while rings 0 and 6 stay empty. The pushed value refers into the vector
            // itself, which push_back allows even when it reallocates.
            if (r % 3 == 0 && n >= 3) points.push_back(points[points.size() - std::size_t(n)]);
            ends.push_back(std::uint32_t(points.size()));
        }
        CanvasBuffer one(CanvasLayout::Line);
        std::uint32_t begin = 0;
        for (std::uint32_t end : ends) {
            one.appendPolyline(points.data() + begin, end - begin, kMaterial, 16, c.closed, &words);
            begin = end;
        }
        CanvasBuffer batch(CanvasLayout::Line);
        Tarn::CanvasDrawCommand* command =
                batch.appendPolylines(points.data(), points.size(), ends.data(), ends.size(),
                                      kMaterial, 16, c.closed, &words);
        ASSERT_NE(command, nullptr);
        // One command covers the whole batch. The 7 open lines come to 0 + 0 + 1 + 3 + 3 + 4 + 0 =
        // 11 segments, hence 66 indices and a highest vertex of 43.
        EXPECT_EQ(command->indexCount, one.indices.count);
        EXPECT_EQ(command->maxVertex, one.vertexCount() - 1);
        ASSERT_EQ(batch.vertexCount(), one.vertexCount());
        ASSERT_EQ(batch.indices.count, one.indices.count);
        // Comparing bytes is stricter than comparing floats: even 0 and -0 would differ. Every
        // byte of a vertex must come out the same, whichever thread wrote it.
        EXPECT_EQ(
                std::memcmp(batch.vertexData(), one.vertexData(), one.vertexCount() * one.stride()),
                0);
        EXPECT_EQ(std::memcmp(batch.indices.data, one.indices.data,
                              one.indices.count * sizeof(std::uint32_t)),
                  0);
    }
    // Run ends past the points, or falling back, never read outside them.
    const float3 three[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // An end that falls back must not pull the next start back with it: starting again at 1 would
    // add the segment 1-2 and give 8 vertices. The end 9 is cut to the 3 points there are.
    const std::uint32_t wild[3] = {2, 1, 9};
    CanvasBuffer b(CanvasLayout::Line);
    ASSERT_NE(b.appendPolylines(three, 3, wild, 3, kMaterial, 16, false, nullptr), nullptr);
    EXPECT_EQ(b.vertexCount(), 4u * 1u); // 0-1, then nothing, then the lone point 2
}

TEST(CanvasBuffer, SegmentTriangleAndPointCounts) {
    const double3 pts[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
    // Seven indices make three pairs or two triangles, and the one left over is dropped: 12 line
    // vertices, 6 triangle indices. Without indices the five points pair up the same way, giving 8
    // vertices.
    const std::uint32_t seven[7] = {0, 1, 1, 2, 2, 3, 4};
    CanvasBuffer lines(CanvasLayout::Line);
    lines.appendSegments(pts, 5, nullptr, 0, kMaterial, 16, nullptr);
    EXPECT_EQ(lines.vertexCount(), 8u);
    lines.clear();
    lines.appendSegments(pts, 5, seven, 7, kMaterial, 16, nullptr);
    EXPECT_EQ(lines.vertexCount(), 12u);

    CanvasBuffer tris(CanvasLayout::Triangle);
    const std::uint32_t fill = 0xff112233u;
    auto* c = tris.appendTriangles(pts, 5, seven, 7, kMaterial, &fill);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(tris.vertexCount(), 5u); // the full batch, whatever the indices use
    EXPECT_EQ(c->indexCount, 6u);
    EXPECT_EQ(tris.vertexAt<Tarn::CanvasTriangleVertex>(2)->color, fill);
    // A triangle naming a vertex outside the batch is left out rather than written past it.
    const std::uint32_t bad[6] = {0, 1, 9, 0, 1, 2};
    c = tris.appendTriangles(pts, 3, bad, 6, kMaterial, &fill);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->indexCount, 3u);
    // Indices count from the start of their own batch and are shifted past the 5 vertices already
    // in the buffer, so 2 becomes 7. The dropped triangle leaves no gap before them.
    EXPECT_EQ(tris.indices[c->indexOffset + 2], 7u);

    CanvasBuffer points(CanvasLayout::Point);
    const Tarn::CanvasPointStyle style{1, 2, 8.0f, 1.0f, 3.0f, 0.5f};
    c = points.appendPoints(pts, 5, kMaterial, &style);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->primitiveType, 0);
    EXPECT_EQ(c->indexCount, 5u);
    // Read from the last of the five points, since the one style has to reach every vertex and not
    // just the first.
    const auto* v = points.vertexAt<Tarn::CanvasPointVertex>(4);
    EXPECT_EQ(v->custom1, 2u);
    EXPECT_FLOAT_EQ(v->custom0[2], 3.0f);
}

TEST(CanvasBuffer, ClippingSplitsPolylinesDropsPointsAndKeepsTriangles) {
    const Tarn::Frustum cube = Cube();
    CanvasBuffer b(CanvasLayout::Line);
    // In, out through x = 1, back in: two runs.
    const double3 zigzag[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {0, 0.5, 0}};
    // The runs are (0, 0, 0) to (1, 0, 0) and (1, 0.5, 0) to (0, 0.5, 0); the middle segment at x
    // = 2 vanishes. Both cut ends lie on the plane, so the second run starts at x = 1.
    const auto& runs = b.splitPolyline(zigzag, 4, false, nullptr, &cube);
    ASSERT_EQ(runs.count, 2u);
    EXPECT_EQ(runs[0].pointCount, 2u);
    EXPECT_EQ(runs[1].pointCount, 2u);
    EXPECT_DOUBLE_EQ(runs[1].pointData()[0].x, 1.0);

    const double3 inside[3] = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}};
    const mat4 shift = mat4::translation(double3(0.1, 0, 0));
    const auto& whole = b.splitPolyline(inside, 3, false, &shift, &cube);
    ASSERT_EQ(whole.count, 1u);
    ASSERT_EQ(whole[0].pointCount, 3u);
    // The runs hold transformed points: 0.5 + 0.1 = 0.6.
    EXPECT_DOUBLE_EQ(whole[0].pointData()[2].x, 0.6);

    const double3 away[2] = {{3, 0, 0}, {4, 0, 0}};
    const auto& none = b.splitSegments(away, 2, nullptr, 0, nullptr, &cube);
    // When nothing is left there is still one run, with no points in it, so test pointCount rather
    // than the number of runs.
    ASSERT_EQ(none.count, 1u);
    EXPECT_EQ(none[0].pointCount, 0u);

    const double3 mixed[3] = {{0, 0, 0}, {5, 0, 0}, {0.5, 0.5, 0.5}};
    const auto& kept = b.cullPoints(mixed, 3, nullptr, &cube);
    ASSERT_EQ(kept.count, 1u);
    EXPECT_EQ(kept[0].pointCount, 2u);

    CanvasBuffer tris(CanvasLayout::Triangle);
    const std::uint32_t tri[3] = {0, 1, 2};
    // No frustum is passed here: the corner at x = 5, far outside the cube, is still written,
    // moved by the shift to 5.1.
    tris.addTriangles(mixed, 3, tri, 3, kMaterial, nullptr, &shift);
    EXPECT_EQ(tris.vertexCount(), 3u);
    EXPECT_FLOAT_EQ(tris.vertexAt<Tarn::CanvasTriangleVertex>(1)->position[0], 5.1f);

    // The front operation draws every run as an open strip: 1 + 1 segments.
    b.clear();
    // Each run gets a command of its own although the material is the same. Joining them would
    // draw a false segment along x = 1 across the gap, 12 vertices instead of 8.
    b.addPolyline(zigzag, 4, false, kMaterial, nullptr, nullptr, &cube);
    EXPECT_EQ(b.vertexCount(), 8u);
    EXPECT_EQ(b.commands.count, 2u);
}
