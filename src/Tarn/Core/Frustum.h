#pragma once

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>

namespace Tarn {

/**
 * A convex volume given by six planes (a, b, c, d), (a, b, c) of unit length and pointing out of
 * the volume, with the 4x4 matrix they were taken from: the volume is the set of points that the
 * matrix maps into the clip cube -1..1 in x, y and z. The signed distance of a point p to a plane
 * is a x + b y + c z + d; a point is inside when no distance is positive.
 *
 * It is the draw list's clip volume and the volume kind of the pick geometry.
 */
struct Frustum {
    filament::math::double4 planes[6]{};
    filament::math::mat4 matrix;

    /**
     * Stores the matrix and extracts the planes from its rows r0..r3 in the order
     * -(r3 + r0), r0 - r3, -(r3 + r1), r1 - r3, r2 - r3, -(r3 + r2) (x >= -w, x <= w, y >= -w,
     * y <= w, z <= w, z >= -w), each divided by the length of its normal.
     */
    void setFromMatrix(const filament::math::mat4& m);

    /// True when the point lies on the inner side of (or on) all six planes.
    bool contains(const filament::math::double3& p) const;
};

/// The outcome of clipping a segment: parameters of the kept piece and whether there is one.
struct ClipResult {
    double t0 = 0.0;
    double t1 = 0.0;
    std::uint8_t valid = 0;
};

/**
 * Clips the segment p -> q to the six planes. On success the result holds (t0, t1, 1) and the
 * outputs (each optional) receive p + t0 (q - p) and p + t1 (q - p) (p and q themselves for 0 and
 * 1). The piece starts at the largest parameter where the segment enters a plane and ends at the
 * smallest where it leaves one, so a segment that passes beside the volume without entering it
 * fails. On failure the result is all zero and the outputs are left as they were.
 */
bool clipSegmentByPlanes(const Frustum& planes, ClipResult& result,
                         const filament::math::double3& p, const filament::math::double3& q,
                         filament::math::double3* clippedStart,
                         filament::math::double3* clippedEnd);

} // namespace Tarn
