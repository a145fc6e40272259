#pragma once

#include <cstdint>
#include <span>

#include <math/vec3.h>

namespace Tarn {
class Screen;
}

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Layer;

/// One view of the main screen as an asset drop sees it.
struct AssetDropView {
    /// The view takes drops when its flags have this bit.
    static constexpr std::uint32_t kAcceptsDrops = 0x400;

    Tarn::Screen* screen = nullptr; ///< the view's screen: its camera and viewport; not owned
    std::uint32_t flags = 0;
    /// The height of the view's ground plane as its camera controller reports it under
    /// "elevation"; null when the controller reports none.
    const double* elevation = nullptr;
};

/// Where a dragged asset lands: the view, the layer that takes it and the point on the ground.
struct AssetDrop {
    const AssetDropView* view = nullptr;
    Layer* layer = nullptr;
    filament::math::double3 position{0.0};
};

/**
 * Places an asset dragged over the main screen. Without an asset the result is left as it was;
 * otherwise it starts empty, and the first of the first two views that takes drops, reports an
 * elevation, is shown with the pointer inside it (`Screen::containsPoint`) and whose ray under
 * the pointer meets the horizontal plane at that elevation gives the view, the hit point and the
 * layer that the current stage chooses for the asset's type (`Stage::FindLayerForAssetType`).
 * The pointer is in window pixels with the origin at the bottom left.
 */
void ComputeAssetDropPosition(Asset* asset, std::span<const AssetDropView> views, double pointerX,
                              double pointerY, AssetDrop& result);

} // namespace Tarn::Studio::IntegrationUI
