#pragma once

#include <cstdint>

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>

namespace Tarn::Impl {

/**
 * A transform kept as translation, rotation (as a quaternion and as Euler angles about X, Y and
 * Z) and scale, with its matrix cached: the setters only mark what changed and `matrix` rebuilds
 * it when asked to.
 *
 * The unit of the Euler angles depends on the user: the transform editor and the transform
 * input keep degrees (`fromMatrix`), the gizmo's drag records radians (`assignMatrix`, `matrix`,
 * `syncQuaternion`). A new record is the identity with every validity bit set.
 */
struct TRS {
    /// Bits of `flags` (the validity word).
    enum : std::uint32_t {
        QuaternionCurrent = 0x1, ///< `rotation` is up to date
        EulerSet = 0x2,          ///< `euler` is up to date (the rotation was given as angles last)
        MatrixStale = 0x4,       ///< `cached` no longer matches the parts
    };

    filament::math::double3 translation{0.0};
    filament::math::quat rotation{1.0, 0.0, 0.0, 0.0};
    filament::math::double3 euler{0.0};
    filament::math::double3 scale{1.0};
    filament::math::mat4 cached;
    std::uint32_t flags = QuaternionCurrent | EulerSet | MatrixStale;

    void setTranslation(const filament::math::double3& value);
    void setRotation(const filament::math::quat& value);
    void setEuler(const filament::math::double3& radians);
    void setScale(const filament::math::double3& value);

    /**
     * The cached matrix. With `update` and a stale matrix it is first rebuilt as translation x
     * rotation x scale (the quaternion rebuilt from the Euler angles, read as radians, when they
     * were set last). Small scale factors are used as they are.
     */
    const filament::math::mat4& matrix(bool update);

    /**
     * T(translation) x R(quaternion) x S(scale); the Euler angles are not read. Scale factors
     * below 1e-6 in magnitude are first raised to +1e-6 in the record itself, so that no matrix
     * with a zero scale is ever built.
     */
    filament::math::mat4 toMatrix();

    /**
     * Overwrites translation, rotation, Euler angles (degrees) and scale from the matrix. A
     * mirroring matrix gives all three scales negated. When the matrix cannot be decomposed the
     * translation and scale stay and the rotation becomes the identity. Cache and validity word
     * are left alone.
     */
    void fromMatrix(const filament::math::mat4& matrix);

    /**
     * The gizmo's form of fromMatrix: nothing when the (refreshed) cached matrix already equals
     * the matrix element for element (a NaN differs); else translation, scale, quaternion and
     * Euler angles (radians) from the matrix and every validity bit set.
     */
    void assignMatrix(const filament::math::mat4& matrix);

    /// Recomputes the quaternion from the Euler angles (radians) when only they are current.
    void syncQuaternion();

    /// The rotation as a 3x3 matrix (after syncQuaternion); the identity for a zero quaternion.
    filament::math::mat3 rotationMatrix3();
};

/// The quaternion of a rotation matrix by the trace method (largest diagonal element first
/// when the trace is not positive).
filament::math::quat QuaternionFromRotation(const filament::math::mat4& rotation);

/// The angles about X, Y and Z (radians) of a quaternion; within 1e-4 of a quarter turn about
/// Y (gimbal lock) the Z angle is 0 and X takes the whole rotation about the locked axis.
filament::math::double3 EulerFromQuaternion(const filament::math::quat& q);

} // namespace Tarn::Impl
