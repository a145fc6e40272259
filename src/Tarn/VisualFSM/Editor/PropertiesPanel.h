#pragma once

namespace Tarn::VisualFSM {

/// Begins the properties pane (of the width, the full height) with its title box and a child region; returns whether it is
/// visible. Always end it with EndPropertiesPanel.
bool BeginPropertiesPanel(const char* windowId, const char* title, float width);
void EndPropertiesPanel();

} // namespace Tarn::VisualFSM
