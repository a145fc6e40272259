/*
 * Takes a matrix apart by orthogonalising its three axis columns one after another, once it has
 * been divided by [3][3] and any perspective row moved out. Results are gathered in locals and
 * copied to the caller's references at the end, so an early return leaves those untouched. The
 * determinant is tested before any division by an axis length. The quaternion function stands on
 * its own.
 */
#include "Tarn/Core/TransformMath.h"

#include <cmath>

namespace Tarn::Impl {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

// The determinant of the 3x3 matrix left when column `col` and row `row` are removed.
double Minor(const mat4& m, int col, int row) {
    double e[3][3];
    for (int c = 0, cc = 0; c < 4; ++c) {
        if (c == col) continue;
        for (int r = 0, rr = 0; r < 4; ++r) {
            if (r == row) continue;
            e[cc][rr++] = m[c][r];
        }
        ++cc;
    }
    return e[0][0] * (e[1][1] * e[2][2] - e[2][1] * e[1][2]) -
           e[1][0] * (e[0][1] * e[2][2] - e[2][1] * e[0][2]) +
           e[2][0] * (e[0][1] * e[1][2] - e[1][1] * e[0][2]);
}

} // namespace

double Determinant4x4(const mat4& m) {
    double result = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double term = m[0][i] * Minor(m, 0, i);
        result += (i % 2 == 0) ? term : -term;
    }
    return result;
}

bool DecomposeTransform(const mat4& matrix, mat4& rotation, double3& scale, double3& translation,
                        double3& shear, double4& perspective) {
    mat4 local = matrix;
    const double w = local[3][3];
    if (std::abs(w) < 1e-8) return false;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) local[c][r] /= w;
    }

    mat4 projection = local;
    projection[0][3] = projection[1][3] = projection[2][3] = 0.0;
    projection[3][3] = 1.0;
    // With the fourth row set to 0, 0, 0, 1 this is the determinant of the upper 3x3 part, so it
    // measures volume: a uniform scale of 0.002 gives 8e-9 and is refused.
    if (std::abs(Determinant4x4(projection)) < 1e-8) return false;

    double4 outPerspective{0.0, 0.0, 0.0, 1.0};
    if (std::abs(local[0][3]) >= 1e-4 || std::abs(local[1][3]) >= 1e-4 ||
        std::abs(local[2][3]) >= 1e-4) {
        const double4 right{local[0][3], local[1][3], local[2][3], local[3][3]};
        // The transpose of the inverse applied to the right-hand side.
        const mat4 inverseTransposed = transpose(inverse(projection));
        outPerspective = inverseTransposed * right;
        local[0][3] = local[1][3] = local[2][3] = 0.0;
        local[3][3] = 1.0;
    }

    const double3 outTranslation{local[3][0], local[3][1], local[3][2]};

    double3 axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = double3{local[c][0], local[c][1], local[c][2]};

    double3 outScale;
    double3 outShear; // yz, xz, xy
    outScale.x = length(axis[0]);
    axis[0] /= outScale.x;
    // Each axis loses its part along the earlier ones before it is measured, so the order x, y, z
    // matters. Columns (2, 0, 0) and (3, 4, 0) give scale.x 2, a raw shear of 3, the remainder (0,
    // 4, 0), scale.y 4 and a final xy shear of 3 / 4 = 0.75.
    outShear.z = dot(axis[0], axis[1]);
    axis[1] -= outShear.z * axis[0];
    outScale.y = length(axis[1]);
    axis[1] /= outScale.y;
    outShear.z /= outScale.y;
    outShear.y = dot(axis[0], axis[2]);
    axis[2] -= outShear.y * axis[0];
    outShear.x = dot(axis[1], axis[2]);
    axis[2] -= outShear.x * axis[1];
    outScale.z = length(axis[2]);
    axis[2] /= outScale.z;
    outShear.y /= outScale.z;
    outShear.x /= outScale.z;

    // A negative triple product means a left-handed frame, which no rotation can express. Negating
    // three axes flips its sign: a mirror in z alone becomes scale (-1, -1, -1) with a half turn
    // about z.
    if (dot(axis[0], cross(axis[1], axis[2])) < 0.0) {
        outScale = -outScale;
        for (double3& a : axis) a = -a;
    }

    mat4 outRotation; // identity
    for (int c = 0; c < 3; ++c) {
        outRotation[c] = double4{axis[c], 0.0};
    }
    rotation = outRotation;
    scale = outScale;
    translation = outTranslation;
    shear = outShear;
    perspective = outPerspective;
    return true;
}

// Works on half angles and equals the product qz * qy * qx, so the turn about x is applied first,
// then y, then z, about fixed axes.
filament::math::quat QuaternionFromEuler(const double3& angles) {
    const double cx = std::cos(angles.x * 0.5), sx = std::sin(angles.x * 0.5);
    const double cy = std::cos(angles.y * 0.5), sy = std::sin(angles.y * 0.5);
    const double cz = std::cos(angles.z * 0.5), sz = std::sin(angles.z * 0.5);
    return filament::math::quat{cx * cy * cz + sx * sy * sz,  // w
                                sx * cy * cz - cx * sy * sz,  // x
                                cx * sy * cz + sx * cy * sz,  // y
                                cx * cy * sz - sx * sy * cz}; // z
}

} // namespace Tarn::Impl
