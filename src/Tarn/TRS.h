#pragma once

#include <cstdint>

#include <math/mat4.h>
#include <math/quat.h>
#include <math/vec3.h>

namespace Tarn::Impl {

/**
 * A transform kept as translation, rotation (as a quaternion or as Euler angles) and scale, with
 * its matrix cached: the setters only mark what changed and `matrix` rebuilds it when asked to.
 * The gizmo of the 3-D views hands one of these to its drag callbacks.
 */
struct TRS {
    /// Bits of `flags`.
    enum : std::uint32_t {
        QuaternionCurrent = 0x1, ///< `rotation` is up to date
        EulerSet = 0x2,          ///< the rotation was last given as Euler angles
        MatrixStale = 0x4,       ///< `cached` no longer matches the parts
    };

    filament::math::double3 translation{0.0};
    filament::math::quat rotation{1.0, 0.0, 0.0, 0.0};
    filament::math::double3 euler{0.0}; ///< radians, applied as `QuaternionFromEuler` does
    filament::math::double3 scale{1.0};
    filament::math::mat4 cached;        ///< identity until the first rebuild
    std::uint32_t flags = QuaternionCurrent;

    void setTranslation(const filament::math::double3& value);
    void setRotation(const filament::math::quat& value);
    void setEuler(const filament::math::double3& radians);
    void setScale(const filament::math::double3& value);

    /**
     * The cached matrix. With `update` and a stale matrix it is first rebuilt as translation x
     * rotation x scale (the quaternion rebuilt from the Euler angles when they were set last).
     * Small scale factors are used as they are.
     */
    const filament::math::mat4& matrix(bool update);
};

} // namespace Tarn::Impl
