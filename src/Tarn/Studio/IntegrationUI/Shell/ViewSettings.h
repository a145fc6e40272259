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
/// Snapping on or off (the tool bar's and the status bar's switch, F3).
void ToggleSnapping();
/// The snapping tolerance in pixels, 2 to 40.
void SetSnapTolerance(float pixels);
/// Switches snapping targets (bits of Tarn::Plan::SnapTarget) on or off.
void ToggleSnapTargets(int targets);
/// The spacing of the grid snapping lands on, in metres, 0.01 to 1000.
void SetSnapGridSpacing(float metres);

/// The View menu's submenus, drawn while the menu is open.
void RenderScreenSettingsMenu(int entry, const char* label);
void RenderOffStageOpacityMenu();
void RenderShapeFillOpacityMenu();
void RenderLabelSizeMenu();
void RenderAntialiasingMenu();
void RenderTileCacheMenu();
/// View > Snapping: the switch, the targets, the tolerance and the grid spacing.
void RenderSnappingMenu();

} // namespace Tarn::Studio::IntegrationUI
