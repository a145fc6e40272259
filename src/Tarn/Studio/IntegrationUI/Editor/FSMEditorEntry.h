#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * Puts the state-machine editor into the editor: its window is drawn every frame through the
 * window registry (on the UI screen), and File > Save and MOD+S inside it save the map project.
 */
void RegisterFSMEditorWindow();

/// The Window menu's entry that shows or hides the state-machine editor.
void RenderFSMEditorMenuItem();

} // namespace Tarn::Studio::IntegrationUI
