#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

/// A vertex the resolution of crossing rings adds: the point at `t` (0 to 1) along the edge from
/// vertex `from` to vertex `to` of the caller's array, where another edge crosses it.
struct CrossingPoint {
    uint32_t from = 0;
    uint32_t to = 0;
    double t = 0.0;
};

/**
 * Triangulates a polygon whose rings cross themselves or each other, as boundary data holds them,
 * filling it by the even-odd rule (the region GIS tools give when they repair such a ring).
 *
 * Every pair of crossing edges (found through a grid, so a long ring with a few crossings stays
 * fast) gets its crossing point as a new vertex; vertices that lie on another edge split it too.
 * Edges that run twice over the same stretch cancel. The edges left are joined at every vertex
 * into loops that touch but no longer cross, the loops are nested, and every loop at an even
 * depth is triangulated with its directly nested loops as holes. Coordinates are taken relative
 * to the first vertex, so the same polygon in degrees, projected metres or local metres gives
 * the same triangles.
 *
 * Usage:
 *     CrossingResolver resolver;
 *     if (resolver.resolve(xy, ids, ringEnds, vertexCount)) {
 *         // resolver.triangles: ids, and vertexCount + k for resolver.added[k]
 *     }
 */
class CrossingResolver {
public:
    /// Three vertex indices per triangle, counter-clockwise.
    std::vector<uint32_t> triangles;
    /// The added vertices, in the order of their indices (`firstAdded` on).
    std::vector<CrossingPoint> added;
    /// The area the even-odd rule fills and the triangles' total area.
    double filledArea = 0.0;
    double coveredArea = 0.0;

    /**
     * `xy` holds the projected points (two doubles each) of the rings, ring after ring, `ids`
     * their indices in the caller's array and `ringEnds` the end of every ring in them. Returns
     * false, leaving the outputs empty, when no two edges cross (nothing to resolve), and when
     * they cross more than four times per vertex (a star drawn through its points, a damaged
     * file), which is left as it is.
     */
    bool resolve(const std::vector<double>& xy, const std::vector<uint32_t>& ids,
                 const std::vector<size_t>& ringEnds, uint32_t firstAdded);
};

} // namespace Tarn
