/*
 * Builds the near-to-far segment under a window point in three spaces and converts a double ray to
 * float. fromScreen refreshes the matrices, camera planes and scale, then ends in setPoint, which
 * works from whatever matrices are held. The point goes from window to clip to eye space, and the
 * world and shifted rays both derive from the same eye points.
 */
#include "Tarn/PickRay.h"

#include <cmath>

#include <filament/Camera.h>

#include "Tarn/Screen.h"

namespace Tarn {

using namespace filament::math;

namespace {

// Treats p as a position (w of 1) and divides by the resulting w, so perspective matrices work
// too.
template <typename T>
details::TVec3<T> Project(const details::TMat44<T>& m, const details::TVec3<T>& p) {
    details::TVec4<T> q = m * details::TVec4<T>(p, 1);
    return q.xyz / q.w;
}

// Start (0,0,-1) and end (0,0,-5) give length 4 and direction (0,0,-1). Coinciding ends get a zero
// direction instead of a division by zero.
template <typename T, typename Ray>
void Finish(Ray& ray, const details::TVec3<T>& start, const details::TVec3<T>& end) {
    ray.start = start;
    ray.end = end;
    details::TVec3<T> d = end - start;
    ray.length = std::sqrt(dot(d, d));
    ray.direction = ray.length > T(0) ? d / ray.length : details::TVec3<T>{};
}

} // namespace

template <typename T>
void TPickRay<T>::fromScreen(Screen& target, T x, T y) {
    screen = &target;
    if constexpr (std::is_same_v<T, double>) {
        updateViewState(viewState, target);
    } else {
        updateViewStateF(viewState, target);
    }
    // Without a camera the planes keep their earlier values, 0 on a fresh ray.
    if (const filament::Camera* camera = target.getFilamentCamera()) {
        nearPlane = static_cast<T>(camera->getNear());
        farPlane = static_cast<T>(camera->getCullingFar());
    }
    screenScale = static_cast<T>(target.getScreenScale());
    // Has to come last, because it reads the matrices updated above.
    setPoint(x, y);
}

template <typename T>
void TPickRay<T>::setPoint(T x, T y) {
    using V3 = details::TVec3<T>;
    using V4 = details::TVec4<T>;
    point = Vec2(x, y);
    // Only x and y are kept, with no division by w, so this relies on the matrix leaving w at 1.
    V4 clip = viewState.screenToClip * V4(x, y, 0, 1);
    clipPoint = Vec2(clip.x, clip.y);

    // Clip depth -1 is the near plane and 1 the far plane; the projection must use that depth
    // range.
    V4 n = viewState.inverseProjection * V4(clipPoint.x, clipPoint.y, -1, 1);
    V4 f = viewState.inverseProjection * V4(clipPoint.x, clipPoint.y, 1, 1);
    V3 eyeStart = n.xyz / n.w;
    V3 eyeEnd = f.xyz / f.w;
    Finish<T>(eye, eyeStart, eyeEnd);
    Finish<T>(world, Project(viewState.model, eyeStart), Project(viewState.model, eyeEnd));
    // Computed straight from the eye points rather than as world minus origin, which would lose
    // digits at large coordinates.
    Finish<T>(shifted, Project(viewState.shiftedModel, eyeStart),
            Project(viewState.shiftedModel, eyeEnd));
}

// Without matrices, out keeps its own matrices and origin, so it needs one earlier call with them
// to match this ray.
template <typename T>
void TPickRay<T>::toFloat(TPickRay<float>& out, bool withMatrices) const
    requires std::is_same_v<T, double>
{
    auto copyRay = [](const Ray& from, typename TPickRay<float>::Ray& to) {
        to.start = float3(from.start);
        to.end = float3(from.end);
        to.direction = float3(from.direction);
        to.length = static_cast<float>(from.length);
    };
    out.screen = screen;
    out.point = float2(point);
    out.clipPoint = float2(clipPoint);
    copyRay(eye, out.eye);
    copyRay(world, out.world);
    copyRay(shifted, out.shifted);
    if (withMatrices) {
        const ViewState& s = viewState;
        ViewStateF& o = out.viewState;
        o.view = mat4f(s.view);
        o.projection = mat4f(s.projection);
        o.clipToScreen = mat4f(s.clipToScreen);
        o.viewProjection = mat4f(s.viewProjection);
        o.worldToScreen = mat4f(s.worldToScreen);
        o.model = mat4f(s.model);
        o.inverseProjection = mat4f(s.inverseProjection);
        o.screenToClip = mat4f(s.screenToClip);
        o.clipToWorld = mat4f(s.clipToWorld);
        o.screenToWorld = mat4f(s.screenToWorld);
        // Large origins are rounded here: 16777217 becomes 16777216 in float.
        o.origin = float3(s.origin);
        o.shiftedView = mat4f(s.shiftedView);
        o.shiftedViewProjection = mat4f(s.shiftedViewProjection);
        o.shiftedWorldToScreen = mat4f(s.shiftedWorldToScreen);
        o.shiftedModel = mat4f(s.shiftedModel);
        o.shiftedClipToWorld = mat4f(s.shiftedClipToWorld);
        o.shiftedScreenToWorld = mat4f(s.shiftedScreenToWorld);
    }
    out.screenScale = static_cast<float>(screenScale);
    out.nearPlane = static_cast<float>(nearPlane);
    out.farPlane = static_cast<float>(farPlane);
}

// The header declares both instantiations extern, so other files link against these. The float one
// leaves out the members constrained to double.
template struct TPickRay<double>;
template struct TPickRay<float>;

} // namespace Tarn
