// Holds class InspectorWindow.
#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The body of the "Editable" window: by the interaction mode and the current project's
 * selection it shows the project (nothing selected), the single-object inspector of the one
 * selected object, or the multi-selection inspector of the first selected object's kind, and
 * offers the enabled expansions their panels and extras. Main thread, inside the window.
 */
class InspectorWindow {
public:
    /// The window's label.
    static constexpr const char* kLabelKey = "window.editable";

    /// Draws the body for this frame (the caller has begun the window).
    static void Render();

    /// Draws a tool mode's panel (modes 1 to 5, 7 and 8); installed by the tool panels.
    using ModePanel = void (*)(int mode);
    static void SetModePanel(ModePanel panel);
    /// Draws the measure helper's settings; installed by the measure helper.
    using MeasurePanel = void (*)();
    static void SetMeasurePanel(MeasurePanel panel);
};

} // namespace Tarn::Studio::IntegrationUI
