#pragma once

#include "Tarn/Scene/ViewState.h"

#include <cstdint>

namespace Tarn {

class Screen;

/**
 * The view state of one screen (every camera and screen conversion matrix) with a few derived
 * viewport values, recomputed only when the camera or the screen changed since the last update.
 * Each scene visitor owns one; nodes read their conversions from it during a visit.
 */
struct ScreenViewCache {
    ViewState viewState;
    double invWidth = 0.0;   // 1 / viewport width
    double invHeight = 0.0;  // 1 / viewport height
    double aspect = 0.0;     // viewport height / width
    double viewport[4] = {}; // left, bottom, width, height
    double scale = 0.0;      // the screen's display scale
    double distance = 0.0;   // the camera manipulator's distance, 0 without one
    bool changed = false;    // the last update recomputed the cache

    /// Refreshes the cache from the screen's camera and viewport when the view, projection,
    /// clip-to-screen matrix or scale changed (exact comparison; NaN counts as a change), and
    /// sets `changed` accordingly.
    void update(const Screen& screen);

    /// CRC-32 of the cached values (view state, viewport values, scale, distance), continued
    /// from the seed. `changed` is not part of it, so an unchanged view hashes the same in every
    /// frame.
    std::uint32_t hash(std::uint32_t seed) const;
};

} // namespace Tarn
