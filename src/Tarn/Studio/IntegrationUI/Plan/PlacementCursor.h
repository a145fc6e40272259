#pragma once

#include <cstdint>

#include <math/vec3.h>

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio::IntegrationUI {

class Layer;

/**
 * The cursor of the placing modes (labeling, panel stamping) on layer 3 of the canvas, at a
 * constant screen size about the point: with a target layer a ring, a dot and three dashed axes
 * in the layer's colour brightened (less while pressed, when it is also drawn smaller); without
 * one a large red dot, where nothing can be placed. Leaves the canvas on layer 3; every style
 * and transform it pushed is popped.
 */
void DrawPlacementCursor(DrawList& list, const filament::math::double3& point, const Layer* layer,
                         bool pressed);

} // namespace Tarn::Studio::IntegrationUI
