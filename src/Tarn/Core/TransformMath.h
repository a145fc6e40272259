#pragma once

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tarn::Impl {

/**
 * Splits a 4x4 transform (column vectors, element [c][r]) into translation, rotation, scale,
 * shear (yz, xz, xy) and perspective. The matrix is first divided by its [3][3]; a mirrored
 * frame is resolved by negating all three scales and axes. False, with no output written, when
 * [3][3] or the upper 3x3 part is (nearly) zero.
 */
bool DecomposeTransform(const filament::math::mat4& matrix, filament::math::mat4& rotation,
                        filament::math::double3& scale, filament::math::double3& translation,
                        filament::math::double3& shear, filament::math::double4& perspective);

/// The determinant of a 4x4 matrix (cofactor expansion along the first column).
double Determinant4x4(const filament::math::mat4& matrix);

/// The unit quaternion of the rotation by the Euler angles x, y, z (radians).
filament::math::quat QuaternionFromEuler(const filament::math::double3& angles);

} // namespace Tarn::Impl
