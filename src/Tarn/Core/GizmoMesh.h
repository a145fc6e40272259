#pragma once

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Core/PickGeometry.h"
#include "Tarn/Core/PodArray.h"

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>

namespace filament {
class MaterialInstance;
}

namespace Tarn {

/// One vertex of the gizmo's meshes: position, texture coordinates (never written by the
/// gizmo) and colour word (red in the low byte, alpha in the top byte). 24 bytes.
struct GizmoVertex {
    filament::math::float3 position;
    filament::math::float2 uv;
    std::uint32_t color;
};
static_assert(sizeof(GizmoVertex) == 24);

/// Centre and half extent of a set of positions.
struct GizmoBounds {
    filament::math::float3 centre;
    filament::math::float3 halfExtent;
};

/**
 * The mesh builder of the transform gizmo: the vertices, 16-bit indices and draw commands of a
 * handle set, and the scratch arrays its shape generators fill. Each draw command is one handle:
 * command k of a handle set and primitive k of its pick geometry stand for the same handle.
 *
 * The shape generators empty the shape arrays and write one shape (positions, then index
 * triples); `addTriangles` turns the current shape into vertices, indices and one command.
 * Circle and ring points come from repeated single-precision quaternion rotations.
 * Counts are 16-bit: a mesh holds at most 65,536 vertices. Main thread only.
 */
struct GizmoMesh {
    using float3 = filament::math::float3;

    PodArray<GizmoVertex> vertices;
    PodArray<std::uint16_t> indices;
    PodArray<CanvasDrawCommand> commands;
    PodArray<float3> shapePositions;
    PodArray<std::uint16_t> shapeIndices;
    PodArray<float3> preparedPositions;
    PodArray<std::uint16_t> preparedIndices;
    PodArray<float3> sparePositions;
    PodArray<std::uint16_t> spareIndices;

    /**
     * Turns the current shape into vertices, indices and one triangle command. With a transform
     * the positions are first carried through it (divided by w) into the prepared arrays; the
     * spare flag empties the spare arrays. A null colour leaves the colour words unwritten.
     */
    CanvasDrawCommand* addTriangles(filament::MaterialInstance* material,
                                    const filament::math::mat4f* transform, bool spare,
                                    const std::uint32_t* color);
    /**
     * Appends count positions as vertices and the whole index triples among indexCount as
     * indices (offset by the old vertex count), and a command (first index, 3t, old vertex
     * count, new vertex count - 1, triangles, material) when there are positions and triangles.
     */
    CanvasDrawCommand* appendTriangles(const float3* positions, std::size_t count,
                                       const std::uint16_t* indices, std::size_t indexCount,
                                       filament::MaterialInstance* material,
                                       const std::uint32_t* color);
    /// Joins command i with command i + 1 when they share material and type and their index
    /// ranges touch.
    bool mergeCommands(std::size_t i);
    /// Carries the vertices of command i (minVertex to maxVertex) through the matrix.
    void transformGroup(std::size_t i, const filament::math::mat4& matrix);
    /// Makes this mesh an exact copy of the other's vertices, indices and commands.
    void copyFrom(const GizmoMesh& other);
    /// Owned copies of the shape positions (float3, stride 12) and indices (stride 2).
    PickBufferView positionsView() const;
    PickBufferView indicesView() const;

    // Shape generators (each empties the shape arrays first).
    void boxCorners(const float3& centre, const float3& half);
    void boxIndices();
    void quadCorners(const float3& centre, const float3& u, const float3& v);
    void quadIndices();
    void cylinder(const float3& base, const float3& top, float radius, std::uint16_t segments);
    void cone(const float3& base, const float3& apex, float radius, std::uint16_t segments);
    void disc(const float3& centre, const float3& normal, float radius, std::uint16_t segments);
    /**
     * A tube (sides > 2) or flat band (sides = 2) of the given half width swept about the axis
     * through centre from startAngle to endAngle in `rings` steps, at the radius.
     */
    void ring(const float3& centre, const float3& axis, float radius, float tube,
              std::uint16_t rings, std::uint16_t sides, float startAngle, float endAngle);

    /// Centre and half extent of the positions (float3 at positions + stride x index) that the
    /// indices address; the extremes stay at +-FLT_MAX for no index.
    static GizmoBounds indexedBounds(const void* positions, const std::uint16_t* indices,
                                     std::size_t count, std::size_t stride);

private:
    void resetShape();
    void circlePoints(const float3& centre, const float3& direction, float radius,
                      std::uint16_t segments);
};

/// An owned array of double triples (stride 24) from a view of float triples.
PickBufferView toDoublePositions(const PickBufferView& view);

/// v turned by the quaternion.
filament::math::float3 rotateByQuaternion(const filament::math::quatf& q,
                                          const filament::math::float3& v);
/// The unit quaternion of the rotation by angle (radians) about the axis (normalised here).
filament::math::quatf quaternionFromAxisAngle(const filament::math::float3& axis, float angle);
/**
 * The rotation from a to b: 1 when a.b is within 2^-10 of 1 (angle 0), -1 when within 2^-10 of
 * -1 (angle pi), else 0 with angle = acos(a.b / h) and axis = (a x b) / h, h = |a||b| (h =
 * |a|^2|b|^2 itself when that is within 2^-10 of 1).
 */
int rotationBetween(const filament::math::float3& a, const filament::math::float3& b, float& angle,
                    filament::math::float3& axis);
/// Appends the two triangles (a, b, c) and (c, b, d).
void appendQuadIndices(PodArray<std::uint16_t>& indices, std::uint16_t a, std::uint16_t b,
                       std::uint16_t c, std::uint16_t d);
/// Each of the four bytes times f, clamped to 0..255 and truncated.
std::uint32_t scaleColorWord(std::uint32_t word, float f);
/// Red, green and blue from sRGB to linear (gamma 2.2, rounded); alpha unchanged.
std::uint32_t linearColorWord(std::uint32_t word);

} // namespace Tarn
