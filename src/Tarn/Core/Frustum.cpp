/*
 * Turns a clip matrix into six outward planes and answers two queries on them, a point test and a
 * segment clip. Both queries read only the planes, so these must be filled first, and both take a
 * positive plane value as outside. The clip measures the two ends against each plane and narrows
 * the parameter range 0..1 by the crossings it finds.
 */
#include "Tarn/Core/Frustum.h"

#include <algorithm>
#include <cmath>

namespace Tarn {

using namespace filament::math;

void Frustum::setFromMatrix(const mat4& m) {
    matrix = m;
    // Row i of a column-major matrix: the i-th entry of every column.
    auto row = [&m](int i) { return double4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const double4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    planes[0] = -(r3 + r0);
    planes[1] = r0 - r3;
    planes[2] = -(r3 + r1);
    planes[3] = r1 - r3;
    planes[4] = r2 - r3;
    planes[5] = -(r3 + r2);
    for (double4& plane : planes) {
        const double n = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
        // The offset is divided along with the normal, so plane values become distances. A zero
        // normal stays undivided, which avoids a division by zero.
        if (n > 0.0) plane /= n;
    }
}

bool Frustum::contains(const double3& p) const {
    for (const double4& plane : planes) {
        if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w > 0.0) return false;
    }
    return true;
}

bool clipSegmentByPlanes(const Frustum& frustum, ClipResult& result, const double3& p,
                         const double3& q, double3* clippedStart, double3* clippedEnd) {
    // The single-precision value of 1e-16: crossings of nearly parallel planes are not recorded.
    constexpr double kParallel = 1.0000000168623835e-16;
    unsigned startMask = 0;
    unsigned endMask = 0;
    bool anyCrossing = false;
    double entry = 0.0; // largest entering parameter
    double exit = 1.0;  // smallest leaving parameter
    bool haveEntry = false;
    bool haveExit = false;
    for (int k = 0; k < 6; ++k) {
        const double4& plane = frustum.planes[k];
        const double dp = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        const double dq = plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w;
        if (dp > 0.0) startMask |= 1u << k;
        if (dq > 0.0) endMask |= 1u << k;
        if (std::abs(dp - dq) < kParallel) continue;
        const double t = dp / (dp - dq);
        if (!(t > 0.0 && t < 1.0)) continue;
        anyCrossing = true;
        // Positive is outside, so a segment that starts positive enters here. With an identity
        // matrix, (-2,0,0) to (2,0,0) has 1 and -3 on plane 0 and enters at 0.25, then -3 and 1 on
        // plane 1 and leaves at 0.75.
        if (dp > 0.0) {
            if (!haveEntry || t > entry) entry = t;
            haveEntry = true;
        } else {
            if (!haveExit || t < exit) exit = t;
            haveExit = true;
        }
    }
    result = ClipResult{};
    // A shared bit puts both ends, and so the whole segment, outside one plane.
    if (startMask & endMask) return false;
    if (startMask == 0 && endMask == 0) {
        result = {0.0, 1.0, 1};
        if (clippedStart) *clippedStart = p;
        if (clippedEnd) *clippedEnd = q;
        return true;
    }
    if (!anyCrossing) return false;
    // A start outside needs an entering crossing, an end outside a leaving one.
    if (startMask != 0 && !haveEntry) return false;
    if (endMask != 0 && !haveExit) return false;
    const double t0 = startMask ? entry : 0.0;
    const double t1 = endMask ? exit : 1.0;
    // Fails when the segment cuts past a corner: for the -1..1 cube, (-3,0,0) to (0,3,0) gives t0
    // = 2/3 and t1 = 1/3.
    if (!(t0 < t1)) return false;
    result = {t0, t1, 1};
    if (clippedStart) *clippedStart = startMask ? p + t0 * (q - p) : p;
    if (clippedEnd) *clippedEnd = endMask ? p + t1 * (q - p) : q;
    return true;
}

} // namespace Tarn
