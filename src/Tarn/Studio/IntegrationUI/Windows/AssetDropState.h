#pragma once

#include <math/vec3.h>

namespace Tarn {
class Screen;
}

namespace Tarn::Studio::IntegrationUI {

class Layer;

/**
 * Where a dragged asset would land: the asset drop target fills this one process-wide record
 * every frame while an asset is dragged over the main view and zeroes it otherwise; the screen
 * overlays show the marker from it. Main thread.
 */
struct AssetDropState {
    Tarn::Screen* screen = nullptr; ///< the view under the pointer; none while nothing is dragged
    Layer* layer = nullptr;         ///< the layer that would take the asset (may be none)
    filament::math::double3 point{0.0}; ///< world

    static AssetDropState& Instance() {
        static AssetDropState state;
        return state;
    }
    void reset() { *this = AssetDropState(); }
};

} // namespace Tarn::Studio::IntegrationUI
