#pragma once

#include <math/mat4.h>
#include <math/vec4.h>

namespace Tarn {
class DrawList;
class Screen;
} // namespace Tarn

namespace Tarn::Plan {

/// One drawn screen in one frame: its canvas, the camera's frustum planes (outward normals, in
/// the order left, right, bottom, top, near, far), the view-projection they come from and the
/// screen scale.
struct PlanView {
    DrawList* drawList = nullptr;
    Screen* screen = nullptr;
    filament::math::double4 planes[6]{};
    filament::math::mat4 viewProjection;
    double scale = 1.0;
};

} // namespace Tarn::Plan
