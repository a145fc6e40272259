#include "Tarn/Pick/PickRay.h"

#include <algorithm>
#include <cmath>

#include <filament/Camera.h>

#include "Tarn/Scene/Screen.h"

namespace Tarn {

using namespace filament::math;

namespace {

template <typename T>
details::TVec3<T> Project(const details::TMat44<T>& m, const details::TVec3<T>& p) {
    details::TVec4<T> q = m * details::TVec4<T>(p, 1);
    return q.xyz / q.w;
}

template <typename T, typename Ray>
void Finish(Ray& ray, const details::TVec3<T>& start, const details::TVec3<T>& end) {
    ray.start = start;
    ray.end = end;
    details::TVec3<T> d = end - start;
    ray.length = std::sqrt(dot(d, d));
    ray.direction = ray.length > T(0) ? d / ray.length : details::TVec3<T>{};
}

} // namespace

template <typename T> void TPickRay<T>::fromScreen(Screen& target, T x, T y) {
    screen = &target;
    if constexpr (std::is_same_v<T, double>) {
        updateViewState(viewState, target);
    } else {
        updateViewStateF(viewState, target);
    }
    if (const filament::Camera* camera = target.getFilamentCamera()) {
        nearPlane = static_cast<T>(camera->getNear());
        farPlane = static_cast<T>(camera->getCullingFar());
    }
    screenScale = static_cast<T>(target.getScreenScale());
    setPoint(x, y);
}

template <typename T> void TPickRay<T>::setPoint(T x, T y) {
    using V3 = details::TVec3<T>;
    using V4 = details::TVec4<T>;
    point = Vec2(x, y);
    V4 clip = viewState.screenToClip * V4(x, y, 0, 1);
    clipPoint = Vec2(clip.x, clip.y);

    V4 n = viewState.inverseProjection * V4(clipPoint.x, clipPoint.y, -1, 1);
    V4 f = viewState.inverseProjection * V4(clipPoint.x, clipPoint.y, 1, 1);
    V3 eyeStart = n.xyz / n.w;
    V3 eyeEnd = f.xyz / f.w;
    Finish<T>(eye, eyeStart, eyeEnd);
    Finish<T>(world, Project(viewState.model, eyeStart), Project(viewState.model, eyeEnd));
    Finish<T>(shifted, Project(viewState.shiftedModel, eyeStart),
              Project(viewState.shiftedModel, eyeEnd));
}

template <typename T>
void TPickRay<T>::toFloat(TPickRay<float>& out,
                          bool withMatrices) const requires std::is_same_v<T, double> {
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

namespace {

// Window pixels of a world point through the shifted set; false behind the camera.
bool ToWindow(const ViewState& view, const double3& p, double2& out) {
    const double4 q = view.shiftedWorldToScreen * double4(p - view.origin, 1.0);
    if (!(q.w > 0.0)) return false;
    out = q.xy / q.w;
    return true;
}

// The parameter of the point of line a-b closest to the line through the ray's ends (the
// fallback for parallel lines).
double ParameterNearRay(const double3& a, const double3& b, const double3& rayStart,
                        const double3& rayEnd, double fallback) {
    const double3 u = b - a;
    const double3 v = rayEnd - rayStart;
    const double3 w = a - rayStart;
    const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v);
    const double den = uu * vv - uv * uv;
    if (!(std::abs(den) > 1e-12 * uu * vv)) return fallback;
    const double s = (uv * dot(w, v) - vv * dot(w, u)) / den;
    return s;
}

} // namespace

template <typename T>
bool TPickRay<T>::hitPoint(const Vec3& p, T tolerance,
                           T* squaredDistance) const requires std::is_same_v<T, double> {
    double2 s;
    if (!ToWindow(viewState, p, s)) return false;
    const double2 d = s - point;
    const double d2 = dot(d, d);
    const double reach = tolerance * screenScale;
    if (!(d2 < reach * reach)) return false;
    if (squaredDistance) *squaredDistance = d2;
    return true;
}

namespace {

// The pointer's squared pixel distance to the infinite projected line through a and b (to the
// projected a when the two project closer than 1e-2 pixels), with the line parameter of its
// foot; false when either end lies behind the camera.
bool ProjectedLineDistance(const PickRay& ray, const double3& a, const double3& b, double& t,
                           double& d2) {
    double2 sa, sb;
    if (!ToWindow(ray.viewState, a, sa) || !ToWindow(ray.viewState, b, sb)) return false;
    const double2 ab = sb - sa;
    const double len2 = dot(ab, ab);
    t = len2 >= 1e-4 ? dot(ray.point - sa, ab) / len2 : 0.0;
    const double2 d = sa + t * ab - ray.point;
    d2 = dot(d, d);
    return true;
}

} // namespace

template <typename T>
bool TPickRay<T>::hitSegment(const Vec3& a, const Vec3& b, T tolerance, Vec3* hit,
                             T* squaredDistance) const requires std::is_same_v<T, double> {
    // The screen test first (cheap): the pointer near the projected line. The screen parameter
    // is not clamped, so the ends are judged in 3-D below.
    double t = 0.0, d2 = 0.0;
    if (!ProjectedLineDistance(*this, a, b, t, d2)) return false;
    const double reach = tolerance * screenScale;
    if (!(d2 < reach * reach)) return false;
    // The point of the segment closest to the pick ray, in origin-relative coordinates; beside
    // the segment's ends is a miss.
    const double3 shiftedA = a - viewState.origin;
    const double3 shiftedB = b - viewState.origin;
    const double u = ParameterNearRay(shiftedA, shiftedB, shifted.start,
                                      shifted.start + shifted.direction, t);
    if (u < 0.0 || u > 1.0) return false;
    if (hit) *hit = shiftedA + u * (shiftedB - shiftedA) + viewState.origin;
    if (squaredDistance) *squaredDistance = d2;
    return true;
}

template <typename T>
bool TPickRay<T>::hitLine(const Vec3& a, const Vec3& b, T tolerance, Vec3* hit,
                          T* squaredDistance) const requires std::is_same_v<T, double> {
    double t = 0.0, d2 = 0.0;
    if (!ProjectedLineDistance(*this, a, b, t, d2)) return false;
    if (squaredDistance) *squaredDistance = d2;
    const double reach = tolerance * screenScale;
    if (!(d2 < reach * reach)) return false;
    if (hit) *hit = a + ParameterNearRay(a, b, world.start, world.end, t) * (b - a);
    return true;
}

template struct TPickRay<double>;
// The float ray has only the members without a double-only constraint; naming them one by one
// keeps every compiler from instantiating the others for it.
template void TPickRay<float>::fromScreen(Screen&, float, float);
template void TPickRay<float>::setPoint(float, float);

} // namespace Tarn
