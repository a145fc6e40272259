/*
 * Caches a screen's conversion matrices and viewport values, keyed by exact comparison of four
 * inputs: view, projection, clip-to-screen matrix and display scale. When all four match the
 * stored ones, the previous values stay untouched. The hash reads only what the last refresh
 * stored, so it has to follow update() within a frame.
 */
#include "Tarn/Scene/ScreenViewCache.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/Screen.h"

#include <cstring>
#include <type_traits>

namespace Tarn {

using namespace filament::math;

namespace {

// Exact element-wise equality; any NaN makes the matrices differ.
bool SameMatrix(const mat4& a, const mat4& b) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(a[c][r] == b[c][r])) return false;
        }
    }
    return true;
}

} // namespace

void ScreenViewCache::update(const Screen& screen) {
    const Camera* camera = screen.getCamera();
    const mat4 view = camera->computeViewMatrix();
    const mat4 projection = camera->getProjectionMatrix();
    const mat4f clipToScreen = screen.getClipToScreen();
    const double screenScale = screen.getScreenScale();

    // Viewport moves and resizes show up through the clip-to-screen matrix, which is why the
    // rectangle itself isn't compared. Widening that matrix to double is exact. The stored scale
    // starts at 0, so a first update with scale 1 recomputes.
    if (SameMatrix(view, viewState.view) && SameMatrix(projection, viewState.projection) &&
        SameMatrix(mat4(clipToScreen), viewState.clipToScreen) && screenScale == scale) {
        changed = false;
        return;
    }

    updateViewState(viewState, view, projection, clipToScreen, camera->getModelMatrix(),
                    camera->getInverseProjectionMatrix(), screen.getScreenToClip());
    float left, bottom, width, height;
    screen.getViewportValues(left, bottom, width, height);
    viewport[0] = left;
    viewport[1] = bottom;
    viewport[2] = width;
    viewport[3] = height;
    // An 800 by 600 viewport gives 0.00125, 0.001667 and 0.75; the aspect is height over width.
    invWidth = 1.0 / viewport[2];
    invHeight = 1.0 / viewport[3];
    aspect = viewport[3] / viewport[2];
    scale = screenScale;
    distance = 0.0; // 0 when no camera manipulator drives this screen's camera
    if (const CameraManipulator* manipulator = screen.getManipulator()) {
        manipulator->getParameter("distance", distance);
    }
    changed = true;
}

std::uint32_t ScreenViewCache::hash(std::uint32_t seed) const {
    // The view state is a plain record of doubles: its bytes carry no padding.
    static_assert(std::is_trivially_copyable_v<ViewState>);
    // 259 doubles, 2072 bytes: padding or an added member would stop the build here.
    static_assert(sizeof(ViewState) == (16 * 16 + 3) * sizeof(double));
    std::uint32_t h = computeCrc32(seed, &viewState, sizeof(viewState));
    const double values[] = {invWidth,    invHeight,   aspect, viewport[0], viewport[1],
                             viewport[2], viewport[3], scale,  distance};
    return computeCrc32(h, values, sizeof(values));
}

} // namespace Tarn
