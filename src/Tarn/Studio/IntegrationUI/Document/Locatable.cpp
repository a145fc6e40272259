#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

float3 Locatable::worldPositionF() const {
    return float3(0.0f);
}

double3 Locatable::worldPosition() const {
    return double3(0.0);
}

float3 Locatable::worldCenterF() const {
    return worldPositionF();
}

double3 Locatable::worldCenter() const {
    return worldPosition();
}

bool Locatable::isInRectF(const double2& min, const double2& max, const mat4f& matrix) {
    return isInRect(min, max, mat4(matrix));
}

} // namespace Tarn::Studio::IntegrationUI
