#pragma once

namespace Tarn::Studio::IntegrationUI {

/// What a "zoom to" command frames.
enum class ZoomScope : int {
    Layer = 0, ///< the current layer's items
    Stage = 1, ///< the current stage's items, every layer
    All = 2,   ///< every item of the project
};

/**
 * Posts the request "zoom" with the current layer, the current stage or the project, so that the
 * views frame what its items occupy (the camera keeps its direction). When there is no such
 * object, or its items have no geometry, nothing is posted, the camera stays where it is and a
 * toast says why. Returns whether a zoom was asked for.
 */
bool RequestZoomTo(ZoomScope scope);

} // namespace Tarn::Studio::IntegrationUI
