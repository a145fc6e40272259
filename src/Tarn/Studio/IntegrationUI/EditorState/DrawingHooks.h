#pragma once

#include <functional>
#include <optional>

#include <math/vec3.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * What the mode panels reach of the plan view's drawing under way, which lives in a tier above
 * them. Start-up fills the calls; each has a harmless default, so the panels can be drawn (and
 * tested) without a plan view. Main thread only.
 */
struct DrawingHooks {
    /// The last vertex of the shape being drawn in Shape Drawing Mode, if it has one.
    std::function<std::optional<filament::math::double3>()> lastDrawnVertex = [] {
        return std::optional<filament::math::double3>();
    };
    /// A vertex typed for the shape being drawn, taken as a click there (on the first vertex
    /// it closes the shape); without a point the drawing is finished as Enter finishes it.
    /// Whether it was taken.
    std::function<bool(const std::optional<filament::math::double3>&)> typeDrawnVertex =
            [](const std::optional<filament::math::double3>&) { return false; };

    static DrawingHooks& Get() {
        static DrawingHooks hooks;
        return hooks;
    }
};

} // namespace Tarn::Studio::IntegrationUI
