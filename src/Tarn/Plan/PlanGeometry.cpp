/*
 * Answers closest-point queries on unbounded lines and tests points and segments against six
 * planes, in double precision and without keeping state. The two-line query hands over to the
 * point-and-line one when a line is degenerate or the two run parallel, and solves for both
 * parameters otherwise. The plane functions share one rule: the sign bit of the plane value
 * decides, so a point exactly on a plane, with the value positive zero, is outside.
 */
#include "Tarn/Plan/PlanGeometry.h"

#include <algorithm>
#include <cmath>

namespace Tarn::Plan {

using filament::math::double3;
using filament::math::double4;

double closestPointOnLine(const double3& a, const double3& b, const double3& p, double3* foot,
                          double* t, int* caseCode) {
    const double3 ab = b - a;
    const double g = dot(ab, ab);
    double s = 0.0;
    int code = LineCaseDegenerate;
    if (std::abs(g) >= 1e-4) {
        // For a (0,0,0), b (2,0,0) and p (3,4,0) this is 6 / 4 = 1.5, so the foot is (3,0,0) and
        // the squared distance 16.
        s = dot(p - a, ab) / g;
        code = LineCaseGeneral;
    }
    const double3 f = a + s * ab;
    if (foot) *foot = f;
    if (t) *t = s;
    if (caseCode) *caseCode = code;
    const double3 d = p - f;
    return dot(d, d);
}

double closestPointsOfLines(const double3& a, const double3& b, const double3& c, const double3& d,
                            double3* onFirst, double* s, double3* onSecond, double* r,
                            int* caseCode) {
    const double3 u = b - a;
    const double3 w2 = d - c;
    const double m = dot(w2, w2);
    const double t = dot(u, u);
    auto write = [&](const double3& p1, double s1, const double3& p2, double r2, int code) {
        if (onFirst) *onFirst = p1;
        if (s) *s = s1;
        if (onSecond) *onSecond = p2;
        if (r) *r = r2;
        if (caseCode) *caseCode = code;
    };
    // The degenerate cases come first because the general solution divides by m and by den.
    if (std::abs(m) < 1e-4) {
        if (std::abs(t) >= 1e-4) {
            double3 foot;
            double param = 0.0;
            const double result = closestPointOnLine(a, b, c, &foot, &param);
            write(foot, param, c, 0.0, LineCaseDegenerate);
            return result;
        }
        write(a, 0.0, c, 0.0, LineCaseDegenerate);
        const double3 ac = a - c;
        return dot(ac, ac);
    }
    if (std::abs(t) < 1e-4) {
        double3 foot;
        double param = 0.0;
        const double result = closestPointOnLine(c, d, a, &foot, &param);
        write(a, 0.0, foot, param, LineCaseDegenerate);
        return result;
    }
    const double v = dot(w2, u);
    const double den = t * m - v * v;
    // den is t times m times the squared sine of the angle between the lines, so it vanishes as
    // they become parallel and could not be divided by.
    if (std::abs(den) < 1e-4) {
        double3 footC, footD;
        double tc = 0.0, td = 0.0;
        const double dc = closestPointOnLine(a, b, c, &footC, &tc);
        const double dd = closestPointOnLine(a, b, d, &footD, &td);
        write(footC, tc, footD, td, LineCaseParallel);
        return std::min(dc, dd);
    }
    const double3 ac = a - c;
    const double w = dot(ac, w2);
    // Both derivatives of the squared distance set to zero, solved for sp, then rp. With u (1,0,0)
    // from the origin and w2 (0,1,0) from c (0,1,2), sp is 0 and rp is -1, which gives the points
    // (0,0,0) and (0,0,2) and the result 4.
    const double sp = (v * w - dot(ac, u) * m) / den;
    const double rp = (sp * v + w) / m;
    const double3 p1 = a + sp * u;
    const double3 p2 = c + rp * w2;
    write(p1, sp, p2, rp, LineCaseGeneral);
    const double3 diff = p1 - p2;
    return dot(diff, diff);
}

namespace {
double planeValue(const double4& plane, const double3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}
} // namespace

bool insidePlanes(const double4* planes, const double3& point) {
    for (int i = 0; i < 6; ++i) {
        if (!std::signbit(planeValue(planes[i], point))) return false;
    }
    return true;
}

ClipResult clipSegmentToPlanes(const double4* planes, const double3& a, const double3& b,
                               double3* outA, double3* outB) {
    struct Crossing {
        double u;
        bool entering;
    };
    Crossing crossings[6];
    int count = 0;
    unsigned startMask = 0, endMask = 0;
    for (int i = 0; i < 6; ++i) {
        const double s = planeValue(planes[i], a);
        const double e = planeValue(planes[i], b);
        if (!std::signbit(s)) startMask |= 1u << i;
        if (!std::signbit(e)) endMask |= 1u << i;
        // Ends with almost equal plane values yield no crossing, which also avoids a near-zero
        // divisor. With s = 3 and e = -1, u is 0.75 and the segment enters there.
        if (std::abs(s - e) >= 1e-8) {
            const double u = s / (s - e);
            if (u > 0.0 && u < 1.0) crossings[count++] = {u, !std::signbit(s)};
        }
    }
    ClipResult result;
    // Both ends lie beyond one common plane, so nothing between them can be inside.
    if (startMask & endMask) return result;
    double t0 = 0.0, t1 = 1.0;
    if (startMask != 0 || endMask != 0) {
        // At most six crossings: an insertion sort in place.
        for (int i = 1; i < count; ++i) {
            const Crossing moving = crossings[i];
            int j = i;
            for (; j > 0 && moving.u < crossings[j - 1].u; --j) {
                crossings[j] = crossings[j - 1];
            }
            crossings[j] = moving;
        }
        if (startMask == 0) {
            if (count == 0) return result;
            // The start is inside all six planes, so the nearest crossing is where the segment
            // leaves.
            t1 = crossings[0].u;
        } else if (endMask == 0) {
            int last = -1;
            for (int i = 0; i < count; ++i) {
                // The end is inside, so the segment is within all planes only after its last
                // entering crossing.
                if (crossings[i].entering) last = i;
            }
            if (last < 0) return result;
            t0 = crossings[last].u;
        } else {
            int leaving = -1;
            // Starts at 1 because the crossing before the leaving one supplies t0. Entering at
            // 0.25 and leaving at 0.75 keeps 0.25 to 0.75.
            for (int i = 1; i < count; ++i) {
                if (!crossings[i].entering) {
                    leaving = i;
                    break;
                }
            }
            if (leaving < 0) return result;
            t0 = crossings[leaving - 1].u;
            t1 = crossings[leaving].u;
        }
    }
    result.t0 = t0;
    result.t1 = t1;
    result.valid = 1;
    if (outA) *outA = a + t0 * (b - a);
    if (outB) *outB = a + t1 * (b - a);
    return result;
}

} // namespace Tarn::Plan
