/*
 * Boxes a transformed box without visiting its eight corners: absolute matrix elements add up the
 * farthest reach along each output axis.
 */
#include "Tarn/Core/TransformBox.h"

#include <cmath>

namespace Tarn {

Box TransformBox(const Box& box, const filament::math::mat4& m) {
    Box out;
    for (int r = 0; r < 3; ++r) {
        out.center[r] = m[3][r];
        out.halfExtent[r] = 0.0;
        for (int c = 0; c < 3; ++c) {
            out.center[r] += m[c][r] * box.center[c];
            out.halfExtent[r] += std::abs(m[c][r]) * box.halfExtent[c];
        }
    }
    return out;
}

} // namespace Tarn
