#pragma once

namespace Tarn::Studio::IntegrationUI {

/// The shell's on/off toggles over what the application owns (the tile map, the preference and
/// the integer options of the global context); the toggles of the document's flags are
/// InteractionModes'. Main thread only.

void ToggleTilemap();
/// Shows or hides the tile map (its active bit) and marks it changed, only when that differs.
void SetTilemapVisible(bool visible);
/// Inverts the visibility preference of a layer type (1 Object ... 7 Labeling) and raises the
/// preference's changed flag; other types do nothing.
void ToggleLayerTypeVisible(int layerType);
/// Stores the integer option "screen.layout.mode".
void SetScreenLayoutMode(int mode);

} // namespace Tarn::Studio::IntegrationUI
