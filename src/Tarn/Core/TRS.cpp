/*
 * Converts between a matrix and its translation, rotation and scale, and rebuilds the cached
 * matrix only on request. The setters store one part and adjust the flag bits; matrix and
 * rotationMatrix3 go through syncQuaternion, which reads those bits and lets angles given by
 * setEuler replace the quaternion before it is used. In the other direction, fromMatrix and
 * assignMatrix share SplitInto and the two free conversion functions, but differ in angle unit and
 * in whether they touch the flags.
 */
#include "Tarn/Core/TRS.h"

#include <cmath>

#include "Tarn/Core/TransformMath.h"

namespace Tarn::Impl {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat3;
using filament::math::mat4;
using filament::math::quat;

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kGimbalLimit = 0.9999;
} // namespace

void TRS::setTranslation(const double3& value) {
    translation = value;
    flags |= MatrixStale;
}

void TRS::setRotation(const quat& value) {
    rotation = value;
    flags = (flags | QuaternionCurrent | MatrixStale) & ~std::uint32_t{EulerSet};
}

void TRS::setEuler(const double3& radians) {
    euler = radians;
    flags = (flags | EulerSet | MatrixStale) & ~std::uint32_t{QuaternionCurrent};
}

void TRS::setScale(const double3& value) {
    scale = value;
    flags |= MatrixStale;
}

const mat4& TRS::matrix(bool update) {
    if (!update || (flags & MatrixStale) == 0) return cached;
    syncQuaternion();
    flags |= QuaternionCurrent;
    cached = mat4::translation(translation) * mat4(rotation) * mat4::scaling(scale);
    flags &= ~std::uint32_t{MatrixStale};
    return cached;
}

mat4 TRS::toMatrix() {
    for (int i = 0; i < 3; ++i) {
        // A factor of -1e-7 becomes +1e-6, so a tiny mirrored scale loses its sign.
        if (std::abs(scale[i]) < 1e-6) scale[i] = 1e-6;
    }
    return (mat4::translation(translation) * mat4(rotation)) * mat4::scaling(scale);
}

namespace {

// Decomposes the matrix into the record's translation and scale (kept on failure) and returns
// the rotation part (the identity on failure).
mat4 SplitInto(TRS& trs, const mat4& matrix) {
    mat4 rotation;
    // Locals take the result, so a failed decomposition cannot leave the record half overwritten.
    // Shear and perspective are dropped.
    double3 scale, translation, shear;
    double4 perspective;
    if (DecomposeTransform(matrix, rotation, scale, translation, shear, perspective)) {
        trs.translation = translation;
        trs.scale = scale;
        return rotation;
    }
    return mat4();
}

} // namespace

void TRS::fromMatrix(const mat4& matrix) {
    rotation = QuaternionFromRotation(SplitInto(*this, matrix));
    euler = EulerFromQuaternion(rotation) * kDegreesPerRadian;
}

void TRS::assignMatrix(const mat4& m) {
    const mat4& current = this->matrix(true);
    bool same = true;
    for (int c = 0; c < 4 && same; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(current[c][r] == m[c][r])) {
                same = false;
                break;
            }
        }
    }
    // Returning here keeps the stored angles, which a trip through the matrix could change: 4
    // radians about X alone would come back as about -2.28, the same rotation.
    if (same) return;
    rotation = QuaternionFromRotation(SplitInto(*this, m));
    euler = EulerFromQuaternion(rotation);
    flags |= QuaternionCurrent | EulerSet | MatrixStale;
}

void TRS::syncQuaternion() {
    if ((flags & QuaternionCurrent) == 0 && (flags & EulerSet) != 0) {
        rotation = QuaternionFromEuler(euler);
    }
    if ((flags & EulerSet) != 0) flags |= QuaternionCurrent;
}

mat3 TRS::rotationMatrix3() {
    syncQuaternion();
    const quat& q = rotation;
    const double n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by the squared length makes a quaternion of any nonzero length give a pure
    // rotation. For x, y, z, w = 0, 0, 1, 1, n is 2 and f is 1, so the first column is (0, 1, 0),
    // a quarter turn about Z.
    const double f = n > 0.0 ? 2.0 / n : 0.0;
    const double xx = q.x * q.x * f, yy = q.y * q.y * f, zz = q.z * q.z * f;
    const double xy = q.x * q.y * f, xz = q.x * q.z * f, yz = q.y * q.z * f;
    const double wx = q.w * q.x * f, wy = q.w * q.y * f, wz = q.w * q.z * f;
    // Columns.
    return mat3(double3(1.0 - (yy + zz), xy + wz, xz - wy),
                double3(xy - wz, 1.0 - (xx + zz), yz + wx),
                double3(xz + wy, yz - wx, 1.0 - (xx + yy)));
}

quat QuaternionFromRotation(const mat4& m) {
    // R[row][col] is m[col][row].
    const auto R = [&m](int row, int col) { return m[col][row]; };
    const double trace = R(0, 0) + R(1, 1) + R(2, 2);
    double q[4]; // x, y, z, w
    // A positive trace means s is above 1, so the division below is well conditioned. A half turn
    // about X has diagonal 1, -1, -1 and trace -1; s would be 0 here, so it takes the other
    // branch, where i is 0, s is 2 and x becomes 1.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        q[3] = s / 2.0;
        const double t = 0.5 / s;
        q[0] = (R(2, 1) - R(1, 2)) * t;
        q[1] = (R(0, 2) - R(2, 0)) * t;
        q[2] = (R(1, 0) - R(0, 1)) * t;
    } else {
        int i = R(1, 1) > R(0, 0) ? 1 : 0;
        if (R(2, 2) > R(i, i)) i = 2;
        static constexpr int kNext[3] = {1, 2, 0};
        const int j = kNext[i];
        const int k = kNext[j];
        double s = std::sqrt(R(i, i) - (R(j, j) + R(k, k)) + 1.0);
        q[i] = s / 2.0;
        if (s != 0.0) s = 0.5 / s;
        q[3] = (R(k, j) - R(j, k)) * s;
        q[j] = (R(j, i) + R(i, j)) * s;
        q[k] = (R(k, i) + R(i, k)) * s;
    }
    return quat{q[3], q[0], q[1], q[2]};
}

double3 EulerFromQuaternion(const quat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // For a unit quaternion this is the sine of the Y angle, so the 0.9999 limit is met at about
    // 89.2 degrees. The two early returns also keep a value that rounding pushed past 1 away from
    // asin, which would give NaN.
    const double m = 2.0 * (y * w - x * z);
    if (m > kGimbalLimit) return {2.0 * std::atan2(x, w), M_PI / 2.0, 0.0};
    if (m < -kGimbalLimit) return {2.0 * std::atan2(x, w), -M_PI / 2.0, 0.0};
    return {std::atan2(2.0 * (z * y + x * w), 1.0 - 2.0 * (x * x + y * y)), std::asin(m),
            std::atan2(2.0 * (x * y + z * w), 1.0 - 2.0 * (z * z + y * y))};
}

} // namespace Tarn::Impl
