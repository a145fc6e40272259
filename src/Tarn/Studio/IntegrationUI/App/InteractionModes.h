#pragma once

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Stage;

/**
 * The rules around the interaction mode (kept by the GlobalContext with ModeItemKind,
 * IsModeAllowed and ToggleMode) and the editor's on/off toggles that the tool bar, the status
 * bar and the shortcuts fire.
 *
 * Modes (InteractionMode, DocumentContext.h): 0 navigation, 1 shape drawing, 2 rectangle,
 * 3 ellipse, 4 shape stamping, 5 graph drawing, 6 shape editing, 7 POI stamping, 8 object
 * labelling, 9 link; expansions add modes from 100 up. Main thread only.
 */

/// Aligns the selection's creation kind and the current layer with the current mode: for a
/// mode that creates items, a current layer that cannot take them is replaced by the nearest one
/// of the current stage that can (the selection is emptied then).
void RefreshCurrentLayerForMode();
/// Mode := 0 (navigation), then RefreshCurrentLayerForMode.
void LeaveMode();
/// Mode := 0 when it is 9 (link), else 9; then RefreshCurrentLayerForMode.
void ToggleLinkMode();

void ToggleLayerLock();
void ToggleStageLock();
void ToggleAutoFocus();
void ToggleMeasureHelper();
void ToggleShapeAsLines();
void ToggleTilemap();
/// Inverts the visibility preference of a layer type (1 Object ... 7 Labeling) and raises the
/// preference's changed flag; other types do nothing.
void ToggleLayerTypeVisible(int layerType);

void SetLayerLock(bool on);
void SetStageLock(bool on);
void SetMeasureHelper(bool on);
void SetShapeAsLines(bool on);
/// Shows or hides the tile map (its active bit) and marks it changed, only when that differs.
void SetTilemapVisible(bool visible);
/// Makes the layer the stage's plan-edit target of a category (1 geometry, 2 POI, 3 graph; -1
/// takes the category of the selection and mode) and marks the stage; other categories do
/// nothing.
void SetPlanEditTarget(Stage* stage, Layer* layer, int category);
/// Stores the integer option "screen.layout.mode".
void SetScreenLayoutMode(int mode);

} // namespace Tarn::Studio::IntegrationUI
