/*
 * Binds key chords to editor actions and carries out the Escape action. InitializeShortcuts walks
 * a constant table in order and registers a handler for each row; a row without an action of its
 * own gets one by its text from the editor's shortcut actions. The handlers look up the selection,
 * the interaction mode and the ShortcutHooks when the key goes down, so hooks may be installed or
 * replaced after registration. CancelCurrentAction is the Escape row's handler and picks its step
 * from the current mode.
 */
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"

#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Command/ShortcutActions.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorMoveBy.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/App/ShellToggles.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestFocusOnSelection.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestZoomTo.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewStepping.h"
#include "Tarn/Studio/IntegrationUI/Shell/ViewSettings.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

#include <cstring>

namespace Tarn::Studio::IntegrationUI {

namespace {

// May return null, for which the callers here test before use. It is fetched anew at each key
// press, so no handler keeps an old pointer.
Selection* CurrentSelection() { return GlobalContext::Instance().GetSelection(); }

// Without a selection or a current stage the key does nothing. The [ row passes kCycleForward and
// the ] row kCycleBackward.
void StepWorkingLayer(int direction) {
    Selection* selection = CurrentSelection();
    if (selection != nullptr && selection->currentStage != nullptr) {
        Stage::CycleWorkingLayer(selection->currentStage, -1, direction);
    }
}

/// The document edit of a shortcut text among the editor's shortcut actions.
void (*EditorAction(const char* text))() {
    // The texts are compared byte for byte, so a table row must spell its shortcut exactly as the
    // action list does; "Delete" would not match "DELETE". The first match wins.
    for (const ShortcutAction& entry : EditorShortcutActions()) {
        if (std::strcmp(entry.shortcut, text) == 0) return entry.action;
    }
    // An empty function stands in when nothing matches, so an unmatched text still yields a
    // pointer that can be called, and the key is registered without effect.
    return [] {};
}

} // namespace

// One instance, created on the first call and shared by the code that installs the hooks, the key
// handlers and the screen settings menu. The hooks begin empty, and calling an empty std::function
// throws, hence the test before each call.
ShortcutHooks& ShortcutHooks::Get() {
    static ShortcutHooks hooks;
    return hooks;
}

void CancelCurrentAction() {
    GlobalContext& global = GlobalContext::Instance();
    // A copy of the mode, so the branch stays the one chosen at entry even if a hook or LeaveMode
    // changes the mode.
    const int mode = global.CurrentMode();
    ShortcutHooks& hooks = ShortcutHooks::Get();
    if (mode == InteractionMode::Navigation) {
        // Escape works in two stages here: one press clears a non-empty selection, and a further
        // press, with nothing selected, sets the HierarchyCollapse flag. Having no Selection
        // object counts as nothing selected.
        Selection* selection = CurrentSelection();
        if (selection != nullptr && selection->Count() > 0) selection->ClearAll();
        else global.SetFlag(GlobalFlag::HierarchyCollapse);
    } else if (mode >= InteractionMode::ShapeDrawing && mode <= InteractionMode::ShapeEditing) {
        // The range test above relies on the numbering of the modes: one inserted between
        // ShapeDrawing and ShapeEditing takes this branch too. The mode is not changed here; only
        // the hook runs.
        if (hooks.cancelPlanDrawing) hooks.cancelPlanDrawing();
    } else if (mode == InteractionMode::Link) {
        // LeaveMode follows even when no hook is installed, so Escape still leaves Link mode.
        if (hooks.resetLinkHandler) hooks.resetLinkHandler();
        LeaveMode();
    } else {
        // CurrentMode returns a reference, so this assignment switches back to Navigation
        // directly, without going through LeaveMode.
        global.CurrentMode() = InteractionMode::Navigation;
    }
}

// Rows with a null action are resolved during this call, so the editor's action list must already
// hold them; a text missing at that moment stays without effect.
void InitializeShortcuts() {
    using Action = void (*)();
    // A null action means that the text is looked up in the editor's shortcut actions, as for
    // DELETE, BACKSPACE, comma and period. A lambda converts to the plain function pointer only
    // while it captures nothing, so state has to be fetched inside its body.
    struct Row {
        const char* text;
        const char* description; // Help > Keyboard Shortcuts
        Action action;
    };
    // New and Open hand their work to RunAfterUnsavedPrompt as a callback instead of doing it at
    // once. The layout numbers do not follow the digit keys: MOD+3 sets mode 2, but MOD+4 sets 5
    // and MOD+5 sets 6.
    static constexpr Row kTable[] = {
            {"MOD+N", "New Project",
             [] { RunAfterUnsavedPrompt([] { GlobalContext::Instance().RequestNewProject(); }); }},
            {"MOD+O", "Open Project",
             [] { RunAfterUnsavedPrompt([] { FileAction::LoadProject(); }); }},
            {"MOD+S", "Save Project", [] { FileAction::SaveProject(); }},
            {"MOD+SHIFT+S", "Save Project As", [] { FileAction::SaveAsProject(); }},
            {"MOD+Q", "Quit", [] { RequestQuitWithPrompt(); }},
            {"MOD+C", "Copy",
             [] {
                 if (Selection* s = CurrentSelection()) s->CopyToClipboard();
             }},
            {"MOD+X", "Cut (not yet: copy, then delete)", [] {}},
            {"MOD+V", "Paste Beside the Originals",
             [] {
                 // True asks for a copy beside the originals; the MOD+SHIFT+V row passes false for
                 // one in the same place.
                 if (Selection* s = CurrentSelection()) s->Paste(true);
             }},
            {"MOD+SHIFT+V", "Paste in Place",
             [] {
                 if (Selection* s = CurrentSelection()) s->Paste(false);
             }},
            {"MOD+Z", "Undo", [] { RequestUndo(); }},
            {"MOD+Y", "Redo", [] { RequestRedo(); }},
            {"DELETE", "Delete the Selection", nullptr},
            {"BACKSPACE", "Delete the Selection", nullptr},
            {"MOD+SHIFT+I", "Import Asset File(s)", [] { AssetAction::ImportAsset(); }},
            {"MOD+ALT+SHIFT+I", "Import Asset Folder", [] { AssetAction::ImportAssetFolder(); }},
            {"MOD+SHIFT+'", "Hide or Show All Grids", [] { ToggleGrids(); }},
            {"MOD+1", "1-View Layout (Persp)", [] { SetScreenLayoutMode(0); }},
            {"MOD+2", "1-View Layout (Top)", [] { SetScreenLayoutMode(1); }},
            {"MOD+3", "2-View Layout (Persp/Top)", [] { SetScreenLayoutMode(2); }},
            {"MOD+4", "3-View Layout (Persp/Top/Front)", [] { SetScreenLayoutMode(5); }},
            {"MOD+5", "4-View Layout (Persp/Top/Front/Right)", [] { SetScreenLayoutMode(6); }},
            {"MOD+-", "Smaller Plan Labels", [] { AddLabelFontSize(-1.0f); }},
            {"MOD+=", "Larger Plan Labels", [] { AddLabelFontSize(1.0f); }},
            {"1", "Toggle Object Layers", [] { ToggleLayerTypeVisible(1); }},
            {"2", "Toggle Reference Layers", [] { ToggleLayerTypeVisible(2); }},
            {"3", "Toggle Shape Layers", [] { ToggleLayerTypeVisible(3); }},
            {"4", "Toggle Symbol Layers", [] { ToggleLayerTypeVisible(4); }},
            {"5", "Toggle Route Layers", [] { ToggleLayerTypeVisible(5); }},
            {"6", "Toggle Street View Layers", [] { ToggleLayerTypeVisible(6); }},
            {"7", "Toggle Labeling Layers", [] { ToggleLayerTypeVisible(7); }},
            {"Q", "Gizmo Off", [] { GlobalContext::Instance().SetGizmoOperation(0); }},
            {"W", "Gizmo: Move", [] { GlobalContext::Instance().SetGizmoOperation(1); }},
            {"E", "Gizmo: Turn", [] { GlobalContext::Instance().SetGizmoOperation(2); }},
            {"R", "Gizmo: Scale", [] { GlobalContext::Instance().SetGizmoOperation(3); }},
            {"D", "Gizmo Axes: Object, World, Camera in Turn",
             [] { GlobalContext::Instance().CycleGizmoSpace(); }},
            {"A", "Navigation Mode", [] { LeaveMode(); }},
            {"C", "Link Mode", [] { ToggleLinkMode(); }},
            {"P", "Shape Drawing Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeDrawing); }},
            {"M", "Rectangle Drawing Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::RectangleDrawing); }},
            {"O", "Ellipse Drawing Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::EllipseDrawing); }},
            {"U", "Shape Stamping Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeStamping); }},
            {"T", "POI Stamping Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::POIStamping); }},
            {"V", "Shape Editing Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeEditing); }},
            {"N", "Graph Drawing Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::GraphDrawing); }},
            {"L", "Object Labeling Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::ObjectLabeling); }},
            {"\\", "Layer-Locked Selection Toggle", [] { ToggleLayerLock(); }},
            {"`", "Stage-Locked Rendering Toggle", [] { ToggleStageLock(); }},
            {"'", "Measuring Helper Toggle", [] { ToggleMeasureHelper(); }},
            {";", "Auto-Focusing Toggle", [] { ToggleAutoFocus(); }},
            {"/", "Tilemap Toggle", [] { ToggleTilemap(); }},
            {"ENTER", "Finish the Drawing",
             [] {
                 if (auto& hook = ShortcutHooks::Get().commitPlanDrawing) hook();
             }},
            {"ESCAPE", "Cancel the Drawing, or Clear the Selection", [] { CancelCurrentAction(); }},
            {",", "Next Layer of the Stage", nullptr},
            {".", "Previous Layer of the Stage", nullptr},
            {"MOD+/", "Hide the Selected Item",
             [] {
                 // This row and the next share one hook and differ only in the argument: false
                 // hides the selected item, true leaves it alone visible.
                 if (auto& hook = ShortcutHooks::Get().showOnlySelectedItem) hook(false);
             }},
            {"ALT+/", "Show Only the Selected Item",
             [] {
                 if (auto& hook = ShortcutHooks::Get().showOnlySelectedItem) hook(true);
             }},
            {"[", "Draw Into the Next Layer", [] { StepWorkingLayer(Stage::kCycleForward); }},
            {"]", "Draw Into the Previous Layer", [] { StepWorkingLayer(Stage::kCycleBackward); }},
            {"F", "Focus on the Selection", [] { RequestFocusOnSelection(); }},
            {"S", "Street View Browsing On or Off",
             [] {
                 Selection* s = CurrentSelection();
                 // Browsing is switched only from Navigation mode; in a drawing or link mode S has
                 // no effect. The null test comes first because the selection is dereferenced
                 // below.
                 if (s != nullptr &&
                     GlobalContext::Instance().CurrentMode() == InteractionMode::Navigation)
                     ToggleStreetViewBrowsing(*s);
             }},
            {"LEFT", "Previous Street View Panorama", [] { StepStreetViewSelection(0); }},
            {"RIGHT", "Next Street View Panorama", [] { StepStreetViewSelection(1); }},
            {"SHIFT+N", "North Up (the Top View)",
             [] {
                 if (auto& hook = ShortcutHooks::Get().northUp) hook();
             }},
            {"SHIFT+L", "Zoom to Layer", [] { RequestZoomTo(ZoomScope::Layer); }},
            {"SHIFT+G", "Zoom to Stage", [] { RequestZoomTo(ZoomScope::Stage); }},
            {"SHIFT+A", "Zoom to All", [] { RequestZoomTo(ZoomScope::All); }},
            {"F3", "Snapping On or Off", [] { ToggleSnapping(); }},
            {"MOD+M", "Move the Selection By...", [] { OpenMoveByBox(); }},
            {"G", "Measure Mode",
             [] { GlobalContext::Instance().ToggleMode(InteractionMode::Measure); }},
    };
    // Adding or removing a row fails the build until this number is changed with it.
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == 69, "the shortcut table has 69 entries");
    ShortcutManager& shortcuts = ShortcutManager::Main();
    for (const Row& row : kTable) {
        // "DELETE" has a null action, so EditorAction searches for it, while "MOD+S" keeps its own
        // lambda.
        const Action action = row.action != nullptr ? row.action : EditorAction(row.text);
        // The pointer is captured by value because action is gone after this pass of the loop. The
        // texts and descriptions are string literals and last for the whole run.
        shortcuts.Register(
                row.text, [action](const ShortcutTuple&) { action(); }, ShortcutManager::Pressed,
                row.description);
    }
}

} // namespace Tarn::Studio::IntegrationUI
