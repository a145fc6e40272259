#pragma once

#include "Tarn/Core/CanvasBuffer.h"

#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>

namespace Tarn {

/// A line vertex in the packed form of a drawing kept long (12 or 20 bytes instead of 36): the
/// two coordinates of its own end of the segment that are not the same for the whole drawing, the
/// segment (end minus start) in those coordinates as half floats, scaled by the drawing's power
/// of two, and the colour and style words as the canvas wrote them, left out (12 bytes) when
/// every vertex of the drawing has the same.
struct PackedLineVertex {
    float position[2];
    std::uint16_t segment[2];
    std::uint32_t color;
    std::uint32_t custom1;
};
static_assert(sizeof(PackedLineVertex) == 20, "packed line vertices are 20 bytes");

/**
 * The packed form of canvas line vertices, for drawings that are kept and drawn for long (the
 * plan's chunks): a segment's four vertices in the canvas all hold its start, unit direction and
 * length; packed, the two vertices at each end hold that end itself (exact, as the canvas would
 * place it) and the segment, so that the line material finds the other end. It needs every vertex
 * to lie in one plane of constant x, y or z (a plan's ground is one), whose value the material
 * takes as a parameter; a drawing that does not keeps the canvas's form.
 *
 * The segment is stored as half floats after scaling by a power of two that brings the longest
 * segment of the drawing near 2^15: every segment of a drawing then keeps 11 bits of its own
 * length and direction unless it is more than a billion times shorter than the longest, and the
 * material's quad corners stay where the canvas's would be (only the direction of their offset
 * from the line may turn, by at most 2^-11 radian).
 */
class PackedLines {
public:
    /// What the line material needs to unpack: the constant coordinate, its value and the scale
    /// of the segments.
    struct Plane {
        int axis = -1; ///< 0 x, 1 y, 2 z; -1 none (not packed)
        float value = 0.0f;
        float scale = 1.0f; ///< the segments were multiplied by it (a power of two)
        /// Every vertex has these colour and style words: the vertices leave them out.
        bool sharedWords = false;
        std::uint32_t color = 0;
        std::uint32_t custom1 = 0;
    };
    /// The bytes of a packed vertex: 12 with shared words, else 20.
    static std::size_t strideOf(const Plane& plane) noexcept {
        return plane.sharedWords ? offsetof(PackedLineVertex, color) : sizeof(PackedLineVertex);
    }

    /**
     * The plane shared by `count` line vertices (four per segment, the first at a multiple of
     * four), or one with axis -1 when they share none, their count is not a multiple of four, or
     * a coordinate or segment is not finite.
     */
    static Plane planeOf(const CanvasLineVertex* vertices, std::size_t count) noexcept;
    /// Writes the packed form of the vertices for the plane found by planeOf (its axis >= 0),
    /// `strideOf(plane)` bytes each.
    static void pack(const CanvasLineVertex* vertices, std::size_t count, const Plane& plane,
                     void* out) noexcept;
    /// The line material's "packing" parameter: (axis + 1, value, scale, 1 with shared words
    /// else 0); all 0 unpacked.
    static filament::math::float4 parameter(const Plane& plane) noexcept;
    /// The shared colour and style words as the material's "packedColor" and "packedStyle"
    /// parameters: each byte over 255, as the vertex attributes would give them.
    static filament::math::float4 colorParameter(const Plane& plane) noexcept;
    static filament::math::float4 styleParameter(const Plane& plane) noexcept;
    /// The segment's start and end as the line material unpacks them from the i-th packed vertex
    /// (at corner i % 4 of its quad), and its colour and style words.
    static void unpack(const void* packed, std::size_t i, const Plane& plane,
                       filament::math::double3& start, filament::math::double3& end,
                       std::uint32_t& color, std::uint32_t& custom1) noexcept;
    /// A vertex's own end of its segment, as the canvas form gives it: its start at corners 0
    /// and 1, start plus direction times length at 2 and 3, each coordinate rounded to float.
    static filament::math::float3 endOf(const CanvasLineVertex& vertex, int corner) noexcept;
};

} // namespace Tarn
