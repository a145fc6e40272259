// The packed form of kept lines: every vertex keeps its own end of its segment exactly, the other
// end follows within half-float precision of the segment, whatever the segment's length and
// however far the drawing lies from its origin; lines off one plane keep the canvas's form.
#include <gtest/gtest.h>

#include "Tarn/Canvas/PackedLines.h"
#include "Tarn/Core/CanvasBuffer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using filament::math::double3;
using filament::math::float3;
using Tarn::CanvasBuffer;
using Tarn::CanvasLineVertex;
using Tarn::PackedLines;

namespace {

// The lines of a polyline as the canvas writes them; with `twoStyles` its second half in another
// colour and width.
CanvasBuffer LinesOf(const std::vector<double3>& points, bool closed, bool twoStyles = false) {
    CanvasBuffer buffer(Tarn::CanvasLayout::Line);
    // One style for the whole drawing lets the packed form hold colour and style once instead of
    // in each vertex.
    const Tarn::CanvasLineStyle words{0xff3366ccu, 0x00102030u};
    if (!twoStyles) {
        buffer.appendPolyline(points.data(), points.size(), nullptr, CanvasBuffer::kDirectionOffset,
                              closed, &words);
        return buffer;
    }
    // The halves share the point at half - 1, so no segment is lost: of four points, the first run
    // takes 0 to 2 and the second 2 to 3. This form ignores closed.
    const std::size_t half = points.size() / 2 + 1;
    buffer.appendPolyline(points.data(), half, nullptr, CanvasBuffer::kDirectionOffset, false,
                          &words);
    const Tarn::CanvasLineStyle other{0xff00ff00u, 0x00000040u};
    buffer.appendPolyline(points.data() + half - 1, points.size() - half + 1, nullptr,
                          CanvasBuffer::kDirectionOffset, false, &other);
    return buffer;
}

// The pointer leads into the buffer itself, not to a copy, so a value written through it is seen
// by a later planeOf on the same buffer.
CanvasLineVertex* VerticesOf(CanvasBuffer& buffer) { return buffer.vertexAt<CanvasLineVertex>(0); }

struct PackCase {
    const char* name;
    std::vector<double3> points;
    // 0 is x, 1 is y and 2 is z. In each case exactly one coordinate stays constant over all the
    // points, so only one answer is right.
    int axis; // the plane's coordinate
};

std::vector<PackCase> Cases() {
    return {
            // A room on the ground (y constant), as the plan draws it relative to its chunk.
            {"room on the ground", {{-3, 0.5, 2}, {1, 0.5, 2}, {1, 0.5, -4}, {-3, 0.5, -4}}, 1},
            // A chunk whose objects lie far from the point it is drawn relative to.
            {"far from the origin",
             {{512345.25, 12.0, -5123456.5},
              {512395.75, 12.0, -5123456.5},
              {512395.75, 12.0, -5123401.0},
              {512345.25, 12.0, -5123430.125}},
             1},
            // Edges of 100 m beside edges of a tenth of a millimetre and of a micrometre.
            {"tiny edges beside long ones",
             {{0, 0, 0},
              {100, 0, 0},
              {100, 0, 1e-4},
              {100.0001, 0, 1e-4},
              {100.0001, 0, 1.01e-4},
              {0, 0, 100}},
             1},
            {"a wall (x constant)", {{4, 0, 0}, {4, 3, 0}, {4, 3, 7}}, 0},
            {"a screen drawing (z constant)", {{0, 0, 0.5}, {640, 0, 0.5}, {640, 480, 0.5}}, 2},
    };
}

double Angle(const double3& a, const double3& b) {
    const double la = std::sqrt(dot(a, a));
    const double lb = std::sqrt(dot(b, b));
    const double c = dot(a, b) / (la * lb);
    // Rounding can push the cosine of nearly parallel vectors just past 1, where acos gives NaN
    // and the comparison would fail; hence the clamp. Neither vector may have zero length, as the
    // division comes first.
    return std::acos(std::min(1.0, std::max(-1.0, c)));
}

} // namespace

TEST(PackedLines, EveryVertexKeepsItsOwnEndAndFindsTheOtherWithinHalfPrecision) {
    for (const PackCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Form 0 is an open line, 1 a closed one and 2 an open one in two styles.
        for (int form = 0; form < 3; ++form) {
            const bool closed = form == 1;
            const bool twoStyles = form == 2;
            CanvasBuffer buffer = LinesOf(c.points, closed, twoStyles);
            const std::size_t count = buffer.vertexCount();
            ASSERT_GT(count, 0u);
            const CanvasLineVertex* lines = VerticesOf(buffer);
            const PackedLines::Plane plane = PackedLines::planeOf(lines, count);
            ASSERT_EQ(plane.axis, c.axis);
            EXPECT_EQ(plane.value, lines[0].position[c.axis]);
            EXPECT_EQ(plane.sharedWords, !twoStyles);
            // Vertices with their own colour and style carry two more 32-bit words: 12 + 8 = 20
            // bytes.
            EXPECT_EQ(PackedLines::strideOf(plane), twoStyles ? 20u : 12u);
            std::vector<std::byte> packed(count * PackedLines::strideOf(plane));
            PackedLines::pack(lines, count, plane, packed.data());
            for (std::size_t i = 0; i < count; ++i) {
                // Each segment has four vertices in a row: corners 0 and 1 stand at its start, 2
                // and 3 at its end.
                const int corner = static_cast<int>(i % 4);
                // The expected ends come from the canvas's float vertices and not from the case's
                // points, so rounding done before packing, which matters at coordinates in the
                // millions, does not count as an error.
                const float3 start = PackedLines::endOf(lines[i], 0);
                const float3 end = PackedLines::endOf(lines[i], 2);
                double3 unpackedStart, unpackedEnd;
                std::uint32_t color = 0, custom1 = 0;
                PackedLines::unpack(packed.data(), i, plane, unpackedStart, unpackedEnd, color,
                                    custom1);
                EXPECT_EQ(color, lines[i].color) << i;
                EXPECT_EQ(custom1, lines[i].custom1) << i;
                const double3 own = corner < 2 ? unpackedStart : unpackedEnd;
                const float3 expectedOwn = corner < 2 ? start : end;
                // A vertex's own end must match bit for bit as a float; only the opposite end may
                // be off by the half-float rounding.
                for (int a = 0; a < 3; ++a) EXPECT_EQ(float(own[a]), expectedOwn[a]) << i;
                const double3 segment = double3(end) - double3(start);
                const double3 found = unpackedEnd - unpackedStart;
                const double length = std::sqrt(dot(segment, segment));
                // A segment without length has no direction to compare, and Angle would divide by
                // zero, so the unpacked ends must simply coincide.
                if (length == 0.0) {
                    EXPECT_EQ(dot(found, found), 0.0) << i;
                    continue;
                }
                // A half float has 11 significant bits, so rounding costs at most 2^-11 of a
                // normal value, and 2^-10 leaves room. This holds for the micrometre edge too:
                // beside edges of 100 the scale is at least 128, and 1e-6 * 128 = 1.28e-4 is still
                // above the smallest normal half, about 6.1e-5.
                EXPECT_NEAR(std::sqrt(dot(found, found)), length, length * 0x1p-10) << i;
                EXPECT_LT(Angle(found, segment), 0x1p-10) << i;
            }
        }
    }
}

TEST(PackedLines, TheLongestSegmentIsScaledBelowTheHalfFloatsLargest) {
    for (double longest : {1e-6, 0.3, 1.0, 1000.0, 65504.0, 1e7}) {
        // The second segment is half as long, so the first one sets the scale, and y stays 0
        // throughout, which gives axis 1.
        CanvasBuffer buffer =
                LinesOf({{0, 0, 0}, {longest, 0, 0}, {longest, 0, longest * 0.5}}, false);
        const PackedLines::Plane plane =
                PackedLines::planeOf(VerticesOf(buffer), buffer.vertexCount());
        ASSERT_EQ(plane.axis, 1) << longest;
        const double scaled = longest * plane.scale;
        // The largest half float is 65504, so this bound keeps a factor of almost two in hand,
        // while the lower one keeps small segments away from the subnormal halves. For 1000 the
        // scale is 32, giving 32000; 16 would give only 16000.
        EXPECT_LE(scaled, 32768.0) << longest;
        EXPECT_GE(scaled, 16384.0) << longest;
        int exponent = 0;
        // frexp returns a mantissa of exactly 0.5 only for powers of two. Scaling by one changes
        // just the exponent, so it adds no rounding of its own.
        EXPECT_EQ(std::frexp(plane.scale, &exponent), 0.5f) << "a power of two";
    }
}

TEST(PackedLines, LinesOffOnePlaneOrNotFiniteKeepTheCanvasForm) {
    // The first segment changes x and y and the second changes z, so no coordinate is constant
    // over both. Axis -1 says so, and its parameter is all zeros.
    CanvasBuffer slanted = LinesOf({{0, 0, 0}, {1, 1, 0}, {1, 1, 1}}, false);
    EXPECT_EQ(PackedLines::planeOf(VerticesOf(slanted), slanted.vertexCount()).axis, -1);
    EXPECT_EQ(PackedLines::parameter(
                      PackedLines::planeOf(VerticesOf(slanted), slanted.vertexCount())),
              filament::math::float4(0.0f));

    CanvasBuffer flat = LinesOf({{0, 2, 0}, {1, 2, 0}, {1, 2, 1}}, false);
    // Two segments make eight vertices; seven leave the last segment incomplete.
    EXPECT_EQ(PackedLines::planeOf(VerticesOf(flat), flat.vertexCount() - 1).axis, -1)
            << "not whole segments";
    EXPECT_EQ(PackedLines::planeOf(VerticesOf(flat), 0).axis, -1);
    // Vertex 5 belongs to the second segment, and the infinity sits outside its position, so the
    // check has to cover custom0 and go past the first segment. It comes last because it spoils
    // the buffer for the checks above.
    VerticesOf(flat)[5].custom0[3] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(PackedLines::planeOf(VerticesOf(flat), flat.vertexCount()).axis, -1);

    // A single segment along x has both y = 2 and z = 0 constant; the expected numbers are those
    // of the y plane.
    CanvasBuffer ground = LinesOf({{0, 2, 0}, {1, 2, 0}}, false);
    const PackedLines::Plane plane = PackedLines::planeOf(VerticesOf(ground), ground.vertexCount());
    EXPECT_EQ(PackedLines::parameter(plane),
              (filament::math::float4{2.0f, 2.0f, plane.scale, 1.0f}));
    // The shared words as the normalised attributes would give them, red in the low byte.
    EXPECT_EQ(PackedLines::colorParameter(plane),
              (filament::math::float4{204.0f / 255.0f, 102.0f / 255.0f, 51.0f / 255.0f, 1.0f}));
    // 0x00102030 is read in the same order: 30, 20, 10, 00, or 48, 32, 16, 0.
    EXPECT_EQ(PackedLines::styleParameter(plane),
              (filament::math::float4{48.0f / 255.0f, 32.0f / 255.0f, 16.0f / 255.0f, 0.0f}));
}
