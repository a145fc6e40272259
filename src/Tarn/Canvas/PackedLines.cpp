/*
 * Packs line quads that lie in one axis-aligned plane into smaller vertices and reads them back.
 * `planeOf` decides whether a set qualifies and finds the plane, the segment scale and whether all
 * vertices share their colour and style words. `pack` and `unpack` must then be given that same
 * plane, and the parameter functions express it as material values. Vertices come in fours per
 * line: corners 0 and 1 stand at the start, 2 and 3 at the end.
 */
#include "Tarn/Canvas/PackedLines.h"

#include <math/half.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace Tarn {

using filament::math::double3;
using filament::math::float3;
using filament::math::float4;
using filament::math::half;

namespace {

// The exponent bounds of the segments' scale: well inside float's range either way.
constexpr int kLeastScaleExponent = -120;
constexpr int kMostScaleExponent = 120;
// The longest segment is scaled to just below 2^15, inside half floats' largest (65,504).
constexpr int kLongestExponent = 15;

// The two coordinates other than the axis, in order.
constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};

float3 SegmentOf(const CanvasLineVertex& v) {
    return PackedLines::endOf(v, 2) - PackedLines::endOf(v, 0);
}

} // namespace

// Each corner stores the line's start, direction and length, so the far end is computed: start (1,
// 0, 2), direction (1, 0, 0) and length 3 give (4, 0, 2). Working in double rounds only once.
float3 PackedLines::endOf(const CanvasLineVertex& v, int corner) noexcept {
    if (corner < 2) return {v.position[0], v.position[1], v.position[2]};
    const double length = v.custom0[3];
    float3 end;
    for (int a = 0; a < 3; ++a)
        end[a] = static_cast<float>(double(v.position[a]) + double(v.custom0[a]) * length);
    return end;
}

PackedLines::Plane PackedLines::planeOf(const CanvasLineVertex* vertices,
                                        std::size_t count) noexcept {
    Plane none;
    if (vertices == nullptr || count == 0 || count % 4 != 0) return none;
    const float3 first = endOf(vertices[0], 0);
    bool constant[3] = {true, true, true};
    bool sharedWords = true;
    float longest[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < count; ++i) {
        const CanvasLineVertex& v = vertices[i];
        const float3 own = endOf(v, static_cast<int>(i % 4));
        const float3 segment = SegmentOf(v);
        sharedWords =
                sharedWords && v.color == vertices[0].color && v.custom1 == vertices[0].custom1;
        for (int a = 0; a < 3; ++a) {
            // Finite ends can still have a difference that overflows, so the segment is tested as
            // well.
            if (!std::isfinite(own[a]) || !std::isfinite(segment[a])) return none;
            // The comparison is exact, because the packed form drops this coordinate and restores
            // one value for all vertices.
            if (own[a] != first[a]) constant[a] = false;
            longest[a] = std::max(longest[a], std::abs(segment[a]));
        }
    }
    // The lowest constant axis wins: a single line along z is constant in x and y and takes x.
    for (int axis = 0; axis < 3; ++axis) {
        if (!constant[axis]) continue;
        Plane plane;
        plane.axis = axis;
        plane.value = first[axis];
        plane.sharedWords = sharedWords;
        plane.color = vertices[0].color;
        plane.custom1 = vertices[0].custom1;
        const float most = std::max(longest[kOther[axis][0]], longest[kOther[axis][1]]);
        if (most > 0.0f) {
            int exponent = 0;
            std::frexp(most, &exponent); // most = m 2^exponent, m in [0.5, 1)
            // A longest extent of 3 is 0.75 x 2^2, so the scale is 2^13 = 8192 and the extent
            // becomes 24576. The clamp keeps tiny extents, such as 1e-40, from asking for an
            // infinite scale.
            plane.scale = std::ldexp(1.0f, std::clamp(kLongestExponent - exponent,
                                                      kLeastScaleExponent, kMostScaleExponent));
        }
        return plane;
    }
    return none;
}

// Needs a plane with a valid axis, since the axis indexes `kOther`, and room for `count` strides
// in `out`.
void PackedLines::pack(const CanvasLineVertex* vertices, std::size_t count, const Plane& plane,
                       void* out) noexcept {
    const int u = kOther[plane.axis][0];
    const int w = kOther[plane.axis][1];
    const std::size_t stride = strideOf(plane);
    auto* bytes = static_cast<std::byte*>(out);
    for (std::size_t i = 0; i < count; ++i) {
        const CanvasLineVertex& v = vertices[i];
        const float3 own = endOf(v, static_cast<int>(i % 4));
        const float3 segment = SegmentOf(v) * plane.scale;
        PackedLineVertex p;
        p.position[0] = own[u];
        p.position[1] = own[w];
        // Half floats keep 11 significant bits, so the other end is rounded: at scale 8192 by at
        // most 8 / 8192, about 0.001.
        p.segment[0] = getBits(half(segment[u]));
        p.segment[1] = getBits(half(segment[w]));
        p.color = v.color;
        p.custom1 = v.custom1;
        // With shared words the stride ends before the colour and style, which are then left out.
        std::memcpy(bytes + i * stride, &p, stride);
    }
}

float4 PackedLines::parameter(const Plane& plane) noexcept {
    // The axis is sent plus one so that 0 can mean "not packed". Plane z = 2.5 with scale 8192 and
    // shared words gives (3, 2.5, 8192, 1).
    if (plane.axis < 0) return float4(0.0f);
    return {float(plane.axis + 1), plane.value, plane.scale, plane.sharedWords ? 1.0f : 0.0f};
}

namespace {

float4 BytesOf(std::uint32_t word) {
    float4 out;
    // The lowest byte goes to x: 0xff0000ff becomes (1, 0, 0, 1).
    for (int c = 0; c < 4; ++c) out[c] = float((word >> (8 * c)) & 0xffu) / 255.0f;
    return out;
}

} // namespace

float4 PackedLines::colorParameter(const Plane& plane) noexcept { return BytesOf(plane.color); }

float4 PackedLines::styleParameter(const Plane& plane) noexcept { return BytesOf(plane.custom1); }

// `i` counts vertices, not lines.
void PackedLines::unpack(const void* packed, std::size_t i, const Plane& plane, double3& start,
                         double3& end, std::uint32_t& color, std::uint32_t& custom1) noexcept {
    const std::size_t stride = strideOf(plane);
    PackedLineVertex vertex{};
    std::memcpy(&vertex, static_cast<const std::byte*>(packed) + i * stride, stride);
    if (plane.sharedWords) {
        vertex.color = plane.color;
        vertex.custom1 = plane.custom1;
    }
    color = vertex.color;
    custom1 = vertex.custom1;
    const int u = kOther[plane.axis][0];
    const int w = kOther[plane.axis][1];
    // Fills all three coordinates with the plane's value; the two stored ones then overwrite
    // theirs.
    double3 own(plane.value);
    own[u] = vertex.position[0];
    own[w] = vertex.position[1];
    double3 segment(0.0);
    segment[u] = float(filament::math::makeHalf(vertex.segment[0])) / plane.scale;
    segment[w] = float(filament::math::makeHalf(vertex.segment[1])) / plane.scale;
    // The vertex's own end is exact and the other is derived, so corners 0 and 2 of one line may
    // differ slightly. Corner 2 at 4 with segment 3 gives start 1.
    if (i % 4 < 2) {
        start = own;
        end = own + segment;
    } else {
        start = own - segment;
        end = own;
    }
}

} // namespace Tarn
