#pragma once

#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Core/Frustum.h"

namespace Tarn::Plan {

/// How a closest-point query was answered.
enum : int { LineCaseDegenerate = 1, LineCaseParallel = 2, LineCaseGeneral = 4 };

/**
 * The foot of P on the line through A and B (parameter not clamped) and the squared distance
 * from P to it. A line shorter than 1e-2 (squared length below 1e-4) has its foot at A with
 * parameter 0. Outputs may be null.
 */
double closestPointOnLine(const filament::math::double3& a, const filament::math::double3& b,
                          const filament::math::double3& p, filament::math::double3* foot = nullptr,
                          double* t = nullptr, int* caseCode = nullptr);

/**
 * The closest points of the line through A and B and the line through C and D with their
 * parameters, and their squared distance. A degenerate line is its first point; for parallel
 * lines the point on line one is the foot of C and the point on line two the foot of D, both
 * on line one, and the result the smaller of the two squared distances. Outputs may be null.
 */
double closestPointsOfLines(const filament::math::double3& a, const filament::math::double3& b,
                            const filament::math::double3& c, const filament::math::double3& d,
                            filament::math::double3* onFirst = nullptr, double* s = nullptr,
                            filament::math::double3* onSecond = nullptr, double* r = nullptr,
                            int* caseCode = nullptr);

/**
 * Clips the segment A-B to six planes (a, b, c, d) with outward normals: the parameter range
 * that stays inside (`valid` set when any part stays); the outputs (optional) receive the points
 * at the kept parameters.
 */
ClipResult clipSegmentToPlanes(const filament::math::double4* planes,
                               const filament::math::double3& a, const filament::math::double3& b,
                               filament::math::double3* outA, filament::math::double3* outB);

/// Whether a point lies inside six planes: every value a x + b y + c z + d negative (a negative
/// zero counts as negative).
bool insidePlanes(const filament::math::double4* planes, const filament::math::double3& point);

} // namespace Tarn::Plan
