#pragma once

namespace Tarn::Studio::IntegrationUI {

class Layer;
class Stage;

/**
 * The rules around the interaction mode, which the GlobalContext offers as ModeItemKind,
 * IsModeAllowed, ToggleMode and IsPlanEditableSelection; below them, the editor's on/off
 * toggles of the document's flags that the tool bar, the status bar, the shortcuts and the mode
 * panels fire. They read and write only the document's state (DocumentContext): the toggles of
 * the tile map, the preference and the screen layout are the shell's (ShellToggles).
 *
 * Modes (InteractionMode, DocumentContext.h): 0 navigation, 1 shape drawing, 2 rectangle,
 * 3 ellipse, 4 shape stamping, 5 graph drawing, 6 shape editing, 7 POI stamping, 8 object
 * labelling, 9 link; expansions add modes from 100 up. Main thread only.
 */
class InteractionModes {
public:
    /// The item kind a mode creates: -1 none, 0 when neither the built-in table nor an enabled
    /// expansion defines the mode (an enabled expansion is asked first).
    static int ItemKind(int mode);
    /// Modes that create no item are always allowed; the others need a layer of the current
    /// stage that accepts their kind.
    static bool IsAllowed(int mode);
    /// Switches to the mode, or back to navigation when it is the current one; refused modes
    /// change nothing.
    static void Toggle(int mode);
    /// The plan-edit category of the selection and mode: 0 none, 1 geometry, 2 POI, 3 graph.
    static int PlanEditCategory(Stage* stage);
};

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

void SetLayerLock(bool on);
void SetStageLock(bool on);
void SetMeasureHelper(bool on);
void SetShapeAsLines(bool on);
/// Makes the layer the stage's plan-edit target of a category (1 geometry, 2 POI, 3 graph; -1
/// takes the category of the selection and mode) and marks the stage; other categories do
/// nothing.
void SetPlanEditTarget(Stage* stage, Layer* layer, int category);

} // namespace Tarn::Studio::IntegrationUI
