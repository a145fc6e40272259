/*
 * Builds the conversion between two axis conventions by multiplying one elementary matrix per
 * differing bit, starting from identity.
 */
#include "Tarn/Studio/IntegrationUI/Document/AxisConvention.h"

#include <math/vec3.h>

#include <cmath>
#include <numbers>

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

mat4 AxisConversion(std::int32_t from, std::int32_t to) {
    const std::int32_t differ = from ^ to;
    mat4 m;
    if ((differ & kAxisRightHanded) != 0) {
        m = mat4::scaling(double3(-1.0, 1.0, 1.0)) * m;
    }
    const double quarter = std::numbers::pi / 2.0;
    // From 4 (Y up) to 6 (Z up) only the Z-up bit differs, and the turn by +90 degrees carries (0,
    // 1, 0) to (0, 0, 1). The opposite direction needs the opposite sign, so `differ` alone cannot
    // decide here.
    if ((to & kAxisZUp) != 0 && (from & kAxisZUp) == 0) {
        m = mat4::rotation(quarter, double3(1.0, 0.0, 0.0)) * m;
    } else if ((from & kAxisZUp) != 0 && (to & kAxisZUp) == 0) {
        m = mat4::rotation(-quarter, double3(1.0, 0.0, 0.0)) * m;
    }
    if ((differ & kAxisUpDown) != 0) {
        m = mat4::rotation(std::numbers::pi, double3(1.0, 0.0, 0.0)) * m;
    }
    // Quarter and half turns: snap the sine and cosine residue to exact zeros.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (std::abs(m[c][r]) < 1e-12) m[c][r] = 0.0;
        }
    }
    return m;
}

} // namespace Tarn::Studio::IntegrationUI
