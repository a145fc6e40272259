/*
 * Records the parts of a transform and puts off the matrix work: each setter stores its value and
 * marks the matrix stale, and matrix(true) rebuilds it once for however many setters ran before.
 */
#include "Tarn/TRS.h"

#include "Tarn/TransformMath.h"

namespace Tarn::Impl {

using filament::math::double3;
using filament::math::mat4;

void TRS::setTranslation(const double3& value) {
    translation = value;
    flags |= MatrixStale;
}

void TRS::setRotation(const filament::math::quat& value) {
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
    if ((flags & QuaternionCurrent) == 0) {
        // EulerSet stays on after the conversion, but QuaternionCurrent then keeps later rebuilds
        // from converting the same angles again.
        if ((flags & EulerSet) != 0) rotation = QuaternionFromEuler(euler);
        flags |= QuaternionCurrent;
    }
    cached = mat4::translation(translation) * mat4(rotation) * mat4::scaling(scale);
    flags &= ~std::uint32_t{MatrixStale};
    return cached;
}

} // namespace Tarn::Impl
