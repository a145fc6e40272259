#pragma once

#include <math/mat4.h>

#include "Tarn/Core/Box.h"

namespace Tarn {

/**
 * An axis-aligned box carried through a transform and boxed again: with M the upper 3 x 3 part
 * and t the translation, the centre becomes M c + t and the half extents |M| e (every element of
 * M taken by its absolute value).
 */
Box TransformBox(const Box& box, const filament::math::mat4& matrix);

} // namespace Tarn
