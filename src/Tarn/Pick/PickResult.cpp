#include "Tarn/Pick/PickResult.h"

namespace Tarn {

using namespace filament::math;

void PickResult::fromScreen(Screen& screen, double x, double y) {
    doubleRay.fromScreen(screen, x, y);
    doubleRay.toFloat(floatRay, true);
}

void PickResult::fromScreen(Screen& screen, float x, float y) {
    fromScreen(screen, static_cast<double>(x), static_cast<double>(y));
}

void PickResult::setPoint(double x, double y) {
    doubleRay.setPoint(x, y);
    doubleRay.toFloat(floatRay, false);
}

void PickResult::setPoint(float x, float y) {
    setPoint(static_cast<double>(x), static_cast<double>(y));
}

namespace {

// Aims a copy of the result at the window position of an origin-relative point.
PickResult AimedAt(const PickResult& result, const double3& relative) {
    PickResult copy = result;
    double4 q = result.doubleRay.viewState.shiftedWorldToScreen * double4(relative, 1.0);
    copy.setPoint(q.x / q.w, q.y / q.w);
    return copy;
}

} // namespace

PickResult PickResult::atWorldPoint(const double3& worldPoint) const {
    return AimedAt(*this, worldPoint - doubleRay.viewState.origin);
}

PickResult PickResult::atWorldPoint(const float3& worldPoint) const {
    // The difference is taken in the point's own precision.
    return AimedAt(*this, double3(worldPoint - float3(doubleRay.viewState.origin)));
}

} // namespace Tarn
