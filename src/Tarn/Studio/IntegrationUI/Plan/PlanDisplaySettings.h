#pragma once

#include <cstdint>
#include <functional>

namespace Tarn::Studio::IntegrationUI {

/**
 * What the plan view reads of the user's preference: the delegator reads them once a frame from
 * the source the start-up hands its constructor and gives them to the renderer for that frame.
 * Without a source (or before the preference is read) these defaults hold.
 */
struct PlanDisplaySettings {
    /// The alpha factor of the fills of shapes that are not selected.
    float shapeFillAlpha = 0.1f;
    /// The alpha factor of the colours of stages other than the current one.
    float offStageAlpha = 0.5f;
    bool shapeLayersVisible = true;
    bool symbolLayersVisible = true;
    bool routeLayersVisible = true;
    /// Snapping while drawing and editing shapes: on or off, within how many pixels of the
    /// pointer, to which targets (Tarn::Plan::SnapTarget bits) and the grid's spacing in metres.
    bool snapping = true;
    float snapTolerance = 8.0f;
    std::uint32_t snapTargets = 0x37;
    float snapGridSpacing = 1.0f;

    using Source = std::function<PlanDisplaySettings()>;
    /// The settings the source gives now, the defaults for an empty source.
    static PlanDisplaySettings From(const Source& source) {
        return source ? source() : PlanDisplaySettings{};
    }
};

} // namespace Tarn::Studio::IntegrationUI
