#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The view settings that the View menu and the shortcuts edit in the Preference: per-screen
 * skybox and grid, off-stage and shape-fill opacity, plan label size and antialiasing. Every
 * change only edits the Preference and raises its changed flag (or, for a screen entry, that
 * entry's own flag); the views pick the values up when the changes are applied. Clamped setters
 * raise the flag only when the stored value changes. Without a Preference nothing happens.
 */
void SetLabelFontSize(float size);
void AddLabelFontSize(float delta);
void SetOffStageOpacity(float value);
void AddOffStageOpacity(float delta);
void SetShapeFillOpacity(float value);
void AddShapeFillOpacity(float delta);
void SetFXAAEnabled(bool enabled);
void SetMSAASamples(int samples);
/// The size limit of the tile cache on disk in MiB (0: no limit).
void SetTileCacheLimit(int mebibytes);
/// Hides every grid, or shows them all when the last toggle hid them (flag "grid.toggle").
void ToggleGrids();

/// The View menu's submenus, drawn while the menu is open.
void RenderScreenSettingsMenu(int entry, const char* label);
void RenderOffStageOpacityMenu();
void RenderShapeFillOpacityMenu();
void RenderLabelSizeMenu();
void RenderAntialiasingMenu();
void RenderTileCacheMenu();

} // namespace Tarn::Studio::IntegrationUI
