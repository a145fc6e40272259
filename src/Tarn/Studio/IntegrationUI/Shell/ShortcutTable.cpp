#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"

#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Command/ShortcutActions.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/App/RequestFocusOnSelection.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/Shell/ViewSettings.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

#include <cstring>

namespace Tarn::Studio::IntegrationUI {

namespace {

Selection* CurrentSelection() { return GlobalContext::Instance().GetSelection(); }

void StepWorkingLayer(int direction) {
    Selection* selection = CurrentSelection();
    if (selection != nullptr && selection->currentStage != nullptr) {
        Stage::CycleWorkingLayer(selection->currentStage, -1, direction);
    }
}

/// The document edit of a shortcut text among the editor's shortcut actions.
void (*EditorAction(const char* text))() {
    for (const ShortcutAction& entry : EditorShortcutActions()) {
        if (std::strcmp(entry.shortcut, text) == 0) return entry.action;
    }
    return [] {};
}

} // namespace

ShortcutHooks& ShortcutHooks::Get() {
    static ShortcutHooks hooks;
    return hooks;
}

void CancelCurrentAction() {
    GlobalContext& global = GlobalContext::Instance();
    const int mode = global.CurrentMode();
    ShortcutHooks& hooks = ShortcutHooks::Get();
    if (mode == InteractionMode::Navigation) {
        Selection* selection = CurrentSelection();
        if (selection != nullptr && selection->Count() > 0) selection->ClearAll();
        else global.SetFlag(GlobalFlag::HierarchyCollapse);
    } else if (mode >= InteractionMode::ShapeDrawing && mode <= InteractionMode::ShapeEditing) {
        if (hooks.cancelPlanDrawing) hooks.cancelPlanDrawing();
    } else if (mode == InteractionMode::Link) {
        if (hooks.resetLinkHandler) hooks.resetLinkHandler();
        LeaveMode();
    } else {
        global.CurrentMode() = InteractionMode::Navigation;
    }
}

void InitializeShortcuts() {
    using Action = void (*)();
    struct Row {
        const char* text;
        Action action;
    };
    static constexpr Row kTable[] = {
            {"MOD+N",
             [] { RunAfterUnsavedPrompt([] { GlobalContext::Instance().RequestNewProject(); }); }},
            {"MOD+O", [] { RunAfterUnsavedPrompt([] { FileAction::LoadProject(); }); }},
            {"MOD+S", [] { FileAction::SaveProject(); }},
            {"MOD+SHIFT+S", [] { FileAction::SaveAsProject(); }},
            {"MOD+Q", [] { RequestQuitWithPrompt(); }},
            {"MOD+C",
             [] {
                 if (Selection* s = CurrentSelection()) s->CopyToClipboard();
             }},
            {"MOD+X", [] {}},
            {"MOD+V",
             [] {
                 if (Selection* s = CurrentSelection()) s->Paste(true);
             }},
            {"MOD+SHIFT+V",
             [] {
                 if (Selection* s = CurrentSelection()) s->Paste(false);
             }},
            {"MOD+Z", [] { RequestUndo(); }},
            {"MOD+Y", [] { RequestRedo(); }},
            {"DELETE", nullptr},
            {"BACKSPACE", nullptr},
            {"MOD+SHIFT+I", [] { AssetAction::ImportAsset(); }},
            {"MOD+ALT+SHIFT+I", [] { AssetAction::ImportAssetFolder(); }},
            {"MOD+SHIFT+'", [] { ToggleGrids(); }},
            {"MOD+1", [] { SetScreenLayoutMode(0); }},
            {"MOD+2", [] { SetScreenLayoutMode(1); }},
            {"MOD+3", [] { SetScreenLayoutMode(2); }},
            {"MOD+4", [] { SetScreenLayoutMode(5); }},
            {"MOD+5", [] { SetScreenLayoutMode(6); }},
            {"MOD+-", [] { AddLabelFontSize(-1.0f); }},
            {"MOD+=", [] { AddLabelFontSize(1.0f); }},
            {"1", [] { ToggleLayerTypeVisible(1); }},
            {"2", [] { ToggleLayerTypeVisible(2); }},
            {"3", [] { ToggleLayerTypeVisible(3); }},
            {"4", [] { ToggleLayerTypeVisible(4); }},
            {"5", [] { ToggleLayerTypeVisible(5); }},
            {"6", [] { ToggleLayerTypeVisible(6); }},
            {"7", [] { ToggleLayerTypeVisible(7); }},
            {"Q", [] { GlobalContext::Instance().SetGizmoOperation(0); }},
            {"W", [] { GlobalContext::Instance().SetGizmoOperation(1); }},
            {"E", [] { GlobalContext::Instance().SetGizmoOperation(2); }},
            {"R", [] { GlobalContext::Instance().SetGizmoOperation(3); }},
            {"D", [] { GlobalContext::Instance().CycleGizmoSpace(); }},
            {"A", [] { LeaveMode(); }},
            {"C", [] { ToggleLinkMode(); }},
            {"P", [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeDrawing); }},
            {"M", [] { GlobalContext::Instance().ToggleMode(InteractionMode::RectangleDrawing); }},
            {"O", [] { GlobalContext::Instance().ToggleMode(InteractionMode::EllipseDrawing); }},
            {"U", [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeStamping); }},
            {"T", [] { GlobalContext::Instance().ToggleMode(InteractionMode::POIStamping); }},
            {"V", [] { GlobalContext::Instance().ToggleMode(InteractionMode::ShapeEditing); }},
            {"N", [] { GlobalContext::Instance().ToggleMode(InteractionMode::GraphDrawing); }},
            {"L", [] { GlobalContext::Instance().ToggleMode(InteractionMode::ObjectLabeling); }},
            {"\\", [] { ToggleLayerLock(); }},
            {"`", [] { ToggleStageLock(); }},
            {"'", [] { ToggleMeasureHelper(); }},
            {";", [] { ToggleAutoFocus(); }},
            {"/", [] { ToggleTilemap(); }},
            {"ENTER",
             [] {
                 if (auto& hook = ShortcutHooks::Get().commitPlanDrawing) hook();
             }},
            {"ESCAPE", [] { CancelCurrentAction(); }},
            {",", nullptr},
            {".", nullptr},
            {"MOD+/",
             [] {
                 if (auto& hook = ShortcutHooks::Get().showOnlySelectedItem) hook(false);
             }},
            {"ALT+/",
             [] {
                 if (auto& hook = ShortcutHooks::Get().showOnlySelectedItem) hook(true);
             }},
            {"[", [] { StepWorkingLayer(Stage::kCycleForward); }},
            {"]", [] { StepWorkingLayer(Stage::kCycleBackward); }},
            {"F", [] { RequestFocusOnSelection(); }},
            {"S",
             [] {
                 Selection* s = CurrentSelection();
                 if (s != nullptr &&
                     GlobalContext::Instance().CurrentMode() == InteractionMode::Navigation)
                     s->ToggleStreetView();
             }},
            {"LEFT", nullptr},
            {"RIGHT", nullptr},
    };
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == 62, "the shortcut table has 62 entries");
    ShortcutManager& shortcuts = ShortcutManager::Main();
    for (const Row& row : kTable) {
        const Action action = row.action != nullptr ? row.action : EditorAction(row.text);
        shortcuts.Register(
                row.text, [action](const ShortcutTuple&) { action(); }, ShortcutManager::Pressed);
    }
}

} // namespace Tarn::Studio::IntegrationUI
