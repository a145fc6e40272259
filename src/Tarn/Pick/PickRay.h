#pragma once

#include <type_traits>

#include <math/vec2.h>
#include <math/vec3.h>

#include "Tarn/Scene/ViewState.h"

namespace Tarn {

class Screen;

/**
 * A view state extended with a window point and the ray through it, in three spaces: eye space,
 * world space and origin-relative world space (world minus the view state's origin). Each ray is
 * the segment from the near plane to the far plane under the point.
 *
 * `TPickRay<double>` is `PickRay`; `TPickRay<float>` is `PickRayF`. A fresh ray has an identity
 * view state, a zero point and zero rays, and a screen scale of 1.
 */
template <typename T> struct TPickRay {
    using Vec2 = filament::math::details::TVec2<T>;
    using Vec3 = filament::math::details::TVec3<T>;

    struct Ray {
        Vec3 start{};
        Vec3 end{};
        Vec3 direction{}; // unit length (zero for a zero-length ray)
        T length = 0;
    };

    TViewState<T> viewState;
    Screen* screen = nullptr; // the screen the ray was made for; not owned
    Vec2 point{};             // window pixels
    Vec2 clipPoint{};
    Ray eye;
    Ray world;
    Ray shifted;       // origin-relative world space
    T screenScale = 1; // pixels per UI unit; pick tolerances scale with it
    T nearPlane = 0;
    T farPlane = 0;

    /**
     * Aims the ray at a window point of a screen: the view state from the screen's camera and
     * viewport, near and far from the Filament camera (its near and culling far planes), the
     * screen's scale, then setPoint.
     */
    void fromScreen(Screen& screen, T x, T y);
    /// Recomputes the point, the clip point and the three rays with the matrices already held.
    void setPoint(T x, T y);

    /**
     * True when the world point lies within `tolerance` pixels (times the screen scale) of the
     * pointer, strictly: it is projected as (point - origin) through the shifted screen matrix.
     * On a hit writes the squared pixel distance when asked; a miss writes nothing. A point
     * behind the camera never hits.
     */
    bool hitPoint(const Vec3& point, T tolerance,
                  T* squaredDistance) const requires std::is_same_v<T, double>;
    /**
     * True when the pointer lies within `tolerance` pixels (times the screen scale) of the
     * projected line of a-b (of the projected a when both ends project within 1e-2 pixels) and
     * the point of the segment closest to the pick ray lies between a and b: a pointer beside
     * the line beyond an end passes the screen test and misses here. On a hit writes that point
     * and, when asked, the squared pixel distance; a miss writes nothing. An end behind the
     * camera never hits.
     */
    bool hitSegment(const Vec3& a, const Vec3& b, T tolerance, Vec3* hit,
                    T* squaredDistance) const requires std::is_same_v<T, double>;

    /**
     * True when the pointer lies within `tolerance` pixels (times the screen scale) of the
     * projected infinite line through a and b (of the projected a when the two project closer
     * than 1e-2 pixels). Writes the squared pixel distance when asked and, on a hit, the point of
     * the line closest to the world ray. A point behind the camera never hits.
     */
    bool hitLine(const Vec3& a, const Vec3& b, T tolerance, Vec3* hit,
                 T* squaredDistance) const requires std::is_same_v<T, double>;
    /// Copies screen, point, clip point and the three rays into a float ray; with
    /// `withMatrices`, also every view-state matrix and the origin; then scale, near and far.
    void toFloat(TPickRay<float>& out, bool withMatrices) const requires std::is_same_v<T, double>;
};

using PickRay = TPickRay<double>;
using PickRayF = TPickRay<float>;

extern template struct TPickRay<double>;
extern template struct TPickRay<float>;

} // namespace Tarn
