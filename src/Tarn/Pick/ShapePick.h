#pragma once

#include "Tarn/Core/Feature.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdint>

namespace Tarn {

struct PickResult;

/**
 * Picking and triangulation of a shape record (vertex list, triangle indices, rings) for the
 * plan shapes and the street-view viewer.
 */
struct ShapePick {
    /// A shape with its cached bounds; the bounds are unusable while `boundsStale` is set.
    struct Bounded {
        const Impl::FeatureD* shape = nullptr;
        filament::math::double3 centre{};
        filament::math::double3 halfExtents{};
        bool boundsStale = true;
    };

    /**
     * Screen-space pick of the triangles [first, last) of the shape: the first triangle whose
     * projection (through the pick's origin-shifted view matrices) holds the pointer, corners
     * running counter-clockwise on screen, a point on an edge counting. With a box (a matrix
     * whose columns are the box's half axes and centre), a ray that misses the box answers -1
     * at once. `hit` (optional) receives the ray's point on the triangle's plane (zero when the
     * ray runs along it). Returns the triangle number or -1.
     */
    static int hitTest(const Impl::FeatureD& shape, const PickResult* pick,
                       filament::math::double3* hit, int first, int last,
                       const filament::math::mat4* box);

    /// Every triangle of a shape with usable bounds and a kind, tested inside its bounds box
    /// (half extents at least 0.01 in magnitude; a unit box when all are zero); -1 otherwise.
    static int hitTest(const Bounded& shape, const PickResult* pick, filament::math::double3* hit);

    /**
     * Rebuilds the triangle list from the rings: each outer ring (parent -1) with its holes,
     * through the polygon triangulator in the given plane mode. True when at least one outer
     * ring was triangulated.
     */
    static bool triangulate(Impl::FeatureD& shape, std::uint8_t planeMode);
};

} // namespace Tarn
