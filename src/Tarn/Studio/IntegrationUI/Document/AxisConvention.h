#pragma once

#include <cstdint>

#include <math/mat4.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * The axes of a file's coordinates in three bits: bit 2 right-handed, bit 1 Z up (clear: Y up),
 * bit 0 the up axis points down. 4 (right-handed, Y up) is the scene's own convention.
 */
enum AxisConvention : std::int32_t {
    kAxisRightHanded = 0x4,
    kAxisZUp = 0x2,
    kAxisUpDown = 0x1,
    kAxisScene = 4,
};

/**
 * The matrix that carries coordinates of convention `from` into `to`: X negated when the
 * handedness differs; a turn about X by +90 degrees when only `to` is Z-up, by -90 degrees when
 * only `from` is; a further half turn about X when the up directions differ. (All act on or
 * about X and commute.)
 */
filament::math::mat4 AxisConversion(std::int32_t from, std::int32_t to);

} // namespace Tarn::Studio::IntegrationUI
