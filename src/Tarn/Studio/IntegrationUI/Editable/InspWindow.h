// Holds class InspectorWindow.
#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The body of the "Editable" window: by the interaction mode and the current project's
 * selection it shows the project (nothing selected), the single-object inspector of the one
 * selected object, the multi-selection inspector of the first selected object's kind, or the
 * settings panel of a tool mode (ModePanels) or of the measuring helper, and offers the enabled expansions their panels and extras. Main thread, inside the window.
 */
class InspectorWindow {
public:
    /// The window's label.
    static constexpr const char* kLabelKey = "window.editable";

    /// Draws the body for this frame (the caller has begun the window).
    static void Render();
};

} // namespace Tarn::Studio::IntegrationUI
