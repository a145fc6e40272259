#pragma once

#include <math/mat4.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Scene/ViewState.h"

namespace PlanTest {

// A camera 10 units above the ground looking straight down with north (-z) up, over a
// 200 x 100 viewport: the ground point (x, 0, z) lies at window pixel (100 + 10 x, 50 - 10 z).
// A camera at another height zooms in or out: at 20 units a unit is 5 pixels.
inline filament::math::mat4 Projection() {
    const double n = 0.1, f = 100.0, l = -0.1, r = 0.1, b = -0.05, t = 0.05;
    filament::math::mat4 m(0.0);
    m[0][0] = 2 * n / (r - l);
    m[1][1] = 2 * n / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1;
    m[3][2] = -2 * f * n / (f - n);
    return m;
}

inline Tarn::ScreenProjectionState TopView(double x, double y, float screenScale = 1.0f,
                                           double height = 10.0) {
    using filament::math::double3;
    using filament::math::mat4;
    Tarn::ScreenProjectionState state;
    const mat4 model = mat4::lookAt(double3(0, height, 0), double3(0, 0, 0), double3(0, 0, -1));
    const mat4 projection = Projection();
    Tarn::updateViewState(state.doubleRay.viewState, inverse(model), projection,
                          Tarn::ClipToScreenMatrix(0, 0, 200, 100), model, inverse(projection),
                          Tarn::ScreenToClipMatrix(0, 0, 200, 100));
    state.doubleRay.screenScale = screenScale;
    state.doubleRay.toFloat(state.floatRay, true);
    state.setPoint(x, y);
    return state;
}

// A screen of the context whose camera stands like the one of `TopView` (the same projection
// over a 200 x 100 viewport); an engine object of the context.
inline Tarn::Screen* NewTopScreen(Tarn::Context& context) {
    using filament::math::double3;
    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 200, 100);
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
    screen->getCamera()->setModelMatrix(
            filament::math::mat4::lookAt(double3(0, 10, 0), double3(0), double3(0, 0, -1)));
    return screen;
}

} // namespace PlanTest
