#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn {

class Screen;

/**
 * A snapshot of one screen's camera for conversions between window pixels and the world.
 *
 * Matrices are column-major (m[column][row]), applied to column vectors. Window pixels have their
 * origin at the bottom left of the drawable; clip space is OpenGL's (near plane at z = -1).
 *
 * The shifted set works on origin-relative world coordinates (world minus `origin`, the camera's
 * world position) so that points far from the world origin keep their precision.
 *
 * `TViewState<double>` is `ViewState`; `TViewState<float>` is its single-precision twin
 * `ViewStateF`. A fresh view state holds identity matrices and a zero origin.
 */
template <typename T> struct TViewState {
    using Mat = filament::math::details::TMat44<T>;
    using Vec3 = filament::math::details::TVec3<T>;

    // First set: world to window pixels.
    Mat view;           // V: world to eye
    Mat projection;     // P: eye to clip
    Mat clipToScreen;   // S: clip to window pixels
    Mat viewProjection; // P x V
    Mat worldToScreen;  // S x P x V

    // Second set: window pixels to world.
    Mat model;             // M: eye to world (the camera's model matrix)
    Mat inverseProjection; // P^-1
    Mat screenToClip;      // S^-1
    Mat clipToWorld;       // M x P^-1
    Mat screenToWorld;     // M x P^-1 x S^-1

    // The camera's world position: the shift of the set below.
    Vec3 origin{};

    // Shifted set: origin-relative world coordinates.
    Mat shiftedView;           // V0: V without translation
    Mat shiftedViewProjection; // P x V0
    Mat shiftedWorldToScreen;  // S x P x V0
    Mat shiftedModel;          // M0: M without translation
    Mat shiftedClipToWorld;    // M0 x P^-1
    Mat shiftedScreenToWorld;  // M0 x P^-1 x S^-1

    /// Sets the five matrices of the second set to identity.
    void initSecondMatrixSet() {
        model = inverseProjection = screenToClip = clipToWorld = screenToWorld = Mat{};
    }

    /// Zeroes the origin and sets the six matrices of the shifted set to identity.
    void initShiftedMatrixSet() {
        origin = Vec3{};
        shiftedView = shiftedViewProjection = shiftedWorldToScreen = Mat{};
        shiftedModel = shiftedClipToWorld = shiftedScreenToWorld = Mat{};
    }
};

using ViewState = TViewState<double>;
using ViewStateF = TViewState<float>;

/**
 * Fills every entry of a view state from the camera's matrices and the viewport matrices of its
 * screen: V (world to eye), P (projection with scaling and shift applied), S (clip to window
 * pixels), M (the camera's model matrix), P^-1 and S^-1. The products are formed in the record's
 * own precision, in the order V, P, S, PV, SPV, M, P^-1, S^-1, MP^-1, MP^-1S^-1, origin, M0,
 * M0P^-1, M0P^-1S^-1, V0, PV0, SPV0. The float matrices S and S^-1 are widened for the double
 * record; the double camera matrices are narrowed for the float one.
 */
void updateViewState(ViewState& state, const filament::math::mat4& view,
                     const filament::math::mat4& projection,
                     const filament::math::mat4f& clipToScreen, const filament::math::mat4& model,
                     const filament::math::mat4& inverseProjection,
                     const filament::math::mat4f& screenToClip);
void updateViewStateF(ViewStateF& state, const filament::math::mat4& view,
                      const filament::math::mat4& projection,
                      const filament::math::mat4f& clipToScreen, const filament::math::mat4& model,
                      const filament::math::mat4& inverseProjection,
                      const filament::math::mat4f& screenToClip);

/// Fills every entry from the screen's camera object and viewport (the screen's camera and
/// its getClipToScreen and getScreenToClip).
void updateViewState(ViewState& state, const Screen& screen);
void updateViewStateF(ViewStateF& state, const Screen& screen);

/// The viewport matrices of a screen with the viewport (left, bottom, width, height):
/// window pixels to clip space (clip z = -z) and its exact inverse.
filament::math::mat4f ScreenToClipMatrix(float left, float bottom, float width, float height);
filament::math::mat4f ClipToScreenMatrix(float left, float bottom, float width, float height);

} // namespace Tarn
