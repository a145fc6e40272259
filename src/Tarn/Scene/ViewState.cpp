/*
 * Builds the matrices that carry points between window pixels, clip space and the world, in double
 * or single precision. The overloads taking a screen read its camera and viewport matrices and
 * pass them to the overloads taking matrices, which convert them to the record's precision and
 * hand them to one shared template that forms the products. The inverses come in ready-made and
 * are multiplied in reverse order, so nothing is inverted here. The last two functions build the
 * viewport matrices from a rectangle.
 */
#include "Tarn/Scene/ViewState.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Screen.h"

namespace Tarn {

using namespace filament::math;

namespace {

template <typename T> details::TMat44<T> WithoutTranslation(const details::TMat44<T>& m) {
    details::TMat44<T> r = m;
    r[3] = details::TVec4<T>(0, 0, 0, 1);
    return r;
}

// The rotation of a rigid model matrix, transposed: the view matrix of a camera at the origin.
template <typename T> details::TMat44<T> TransposedRotation(const details::TMat44<T>& m) {
    // A default matrix is the identity, so writing only the 3x3 block leaves the last row and
    // column at 0, 0, 0, 1.
    details::TMat44<T> r;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) r[c][row] = m[row][c];
    }
    return r;
}

template <typename T> void Fill(TViewState<T>& s, const details::TMat44<T>& V,
                                const details::TMat44<T>& P, const details::TMat44<T>& S,
                                const details::TMat44<T>& M, const details::TMat44<T>& Pi,
                                const details::TMat44<T>& Si) {
    s.view = V;
    s.projection = P;
    s.clipToScreen = S;
    s.viewProjection = P * V;
    s.worldToScreen = S * s.viewProjection;
    s.model = M;
    s.inverseProjection = Pi;
    s.screenToClip = Si;
    s.clipToWorld = M * Pi;
    s.screenToWorld = s.clipToWorld * Si;
    s.origin = M[3].xyz;
    s.shiftedModel = WithoutTranslation(M);
    s.shiftedClipToWorld = s.shiftedModel * Pi;
    s.shiftedScreenToWorld = s.shiftedClipToWorld * Si;
    // A transpose is the inverse only for a pure rotation, so M must carry no scale.
    s.shiftedView = TransposedRotation(M);
    s.shiftedViewProjection = P * s.shiftedView;
    s.shiftedWorldToScreen = S * s.shiftedViewProjection;
}

} // namespace

void updateViewState(ViewState& state, const mat4& view, const mat4& projection,
                     const mat4f& clipToScreen, const mat4& model, const mat4& inverseProjection,
                     const mat4f& screenToClip) {
    Fill<double>(state, view, projection, mat4(clipToScreen), model, inverseProjection,
                 mat4(screenToClip));
}

void updateViewStateF(ViewStateF& state, const mat4& view, const mat4& projection,
                      const mat4f& clipToScreen, const mat4& model, const mat4& inverseProjection,
                      const mat4f& screenToClip) {
    // Narrowing comes before the products, so a large camera translation is already rounded in
    // them; the shifted products leave it out.
    Fill<float>(state, mat4f(view), mat4f(projection), clipToScreen, mat4f(model),
                mat4f(inverseProjection), screenToClip);
}

void updateViewState(ViewState& state, const Screen& screen) {
    // The screen must have a camera, since the pointer is dereferenced unchecked.
    const Camera& camera = *screen.getCamera();
    updateViewState(state, camera.computeViewMatrix(), camera.getProjectionMatrix(),
                    screen.getClipToScreen(), camera.getModelMatrix(),
                    camera.getInverseProjectionMatrix(), screen.getScreenToClip());
}

void updateViewStateF(ViewStateF& state, const Screen& screen) {
    const Camera& camera = *screen.getCamera();
    updateViewStateF(state, camera.computeViewMatrix(), camera.getProjectionMatrix(),
                     screen.getClipToScreen(), camera.getModelMatrix(),
                     camera.getInverseProjectionMatrix(), screen.getScreenToClip());
}

mat4f ScreenToClipMatrix(float left, float bottom, float width, float height) {
    // T(-1, -1, 0) x S(2/w, 2/h, -1) x T(-l, -b, 0)
    mat4f m;
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    m[2][2] = -1.0f;
    // With left 100 and width 800, pixel 100 gives 0.25 - 0.25 - 1 = -1 and pixel 900 gives 1.
    // Width and height must not be zero.
    m[3][0] = -2.0f * left / width - 1.0f;
    m[3][1] = -2.0f * bottom / height - 1.0f;
    return m;
}

mat4f ClipToScreenMatrix(float left, float bottom, float width, float height) {
    // T(l, b, 0) x S(w/2, h/2, -1) x T(1, 1, 0)
    mat4f m;
    m[0][0] = width * 0.5f;
    m[1][1] = height * 0.5f;
    m[2][2] = -1.0f;
    // With the same viewport, clip x -1 gives -400 + 500 = 100 and clip x 1 gives 900.
    m[3][0] = left + width * 0.5f;
    m[3][1] = bottom + height * 0.5f;
    return m;
}

} // namespace Tarn
