#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

/// One ring of a polygon: `count` contiguous vertices starting at vertex `start` of the caller's
/// vertex array (vertex units, not components).
struct RingRange {
    uint64_t start = 0;
    uint64_t count = 0;
};

/**
 * Triangulates a planar polygon with holes into a triangle index list over the caller's own
 * vertex array (ear clipping with hole bridges).
 *
 * Fill `rings` with the outer ring first and its holes after it (any order of the holes, rings
 * anywhere in the array); leave it empty to take the whole array as one ring. Rings under three
 * vertices are skipped; a ring whose last vertex repeats its first (closer than a billionth of
 * the ring's extent, so also in degrees) loses that last vertex, so closed and open rings
 * triangulate alike. Vertices of width 3 or 4 are projected onto the plane chosen by `plane`;
 * width 2 is taken as (x, y). Coordinates far from the origin (metres of a projected system)
 * triangulate as well and as fast as near it.
 *
 * The triangles come out counter-clockwise in the projected 2-D plane. Degenerate input
 * (collinear or duplicated points, rings touching each other) gives fewer or no triangles, never
 * triangles outside the polygon. Rings that cross themselves or each other (as boundary data
 * holds them) are filled by the even-odd rule, as GIS tools repair them: the crossing points
 * become vertices of their own, listed in `addedVertices`, and the indices at and past
 * `vertexCount` refer to them. The object is reusable; it is not thread-safe.
 *
 * Usage:
 *     PolygonTriangulator triangulator;
 *     triangulator.plane = PolygonTriangulator::PlaneXZ;
 *     triangulator.rings = {{0, 4}, {4, 4}};        // outer square, one hole
 *     triangulator.triangulatePolygon(xyz, 8, 3);     // triangulator.indices: 8 triangles
 */
class PolygonTriangulator {
public:
    /// Projection of 3- and 4-component vertices onto the 2-D plane that is triangulated.
    enum : uint8_t {
        PlaneXZ = 0, ///< (x, -z): the ground plane seen from +y
        PlaneXY = 1, ///< (x, y): seen from +z
        PlaneZY = 2, ///< (-z, y): seen from +x (also any value above 2)
    };

    uint8_t plane = PlaneXZ;
    /// The output: three vertex indices per triangle, replaced by every successful call.
    std::vector<uint32_t> indices;
    /// The input rings; read, never changed by the triangulation.
    std::vector<RingRange> rings;
    /// The vertices the triangles add where rings cross, `width` components each (the
    /// off-plane ones interpolated along the crossed edge): index vertexCount + k is the k-th.
    /// Empty for rings that do not cross; replaced by every successful call.
    std::vector<double> addedVertices;

    /**
     * Triangulates `vertexCount` tightly packed vertices of `width` components (2, 3 or 4).
     * Returns false and leaves `indices` untouched for any other width; otherwise replaces
     * `indices` and returns true, also when no triangle comes out. A ring that reaches past the
     * vertex array is skipped with a warning.
     */
    bool triangulatePolygon(const float* vertices, size_t vertexCount, uint32_t width);
    bool triangulatePolygon(const double* vertices, size_t vertexCount, uint32_t width);
};

/// The same triangulation as a free function over a ring list, for callers that keep their own
/// index list; `out` is replaced on success. With `added`, crossing rings are resolved as by
/// `PolygonTriangulator` (their added vertices replace `added`); without it the triangles use
/// the rings' own vertices only, and such rings stay covered twice where they cross.
bool triangulatePolygon(const std::vector<RingRange>& rings, const double* vertices,
                        size_t vertexCount, uint32_t width, uint8_t plane,
                        std::vector<uint32_t>& out, std::vector<double>* added = nullptr);
bool triangulatePolygon(const std::vector<RingRange>& rings, const float* vertices,
                        size_t vertexCount, uint32_t width, uint8_t plane,
                        std::vector<uint32_t>& out, std::vector<double>* added = nullptr);

} // namespace Tarn
