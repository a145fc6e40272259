/*
 * Hosts the state-machine editor in a single window: it owns the shared document editor and node
 * editor as function-local statics, styles the graph and binds the keyboard shortcuts. Set-up
 * waits for the first frame drawn while the window is open, whereas loading and saving go straight
 * to the document editor and work before that. Shortcuts and the graph push their edits to the
 * shared history, which each open frame flushes before drawing.
 */
#include "Tarn/VisualFSM/Editor/EditorWindow.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/VisualFSM/EditOperations.h"
#include "Tarn/VisualFSM/Editor/FSMGraph.h"
#include "Tarn/VisualFSM/Editor/FSMProjectView.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/Editor/FileAction.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

namespace Tarn::VisualFSM {

namespace {

SaveLoadEditor& TheEditor() {
    static SaveLoadEditor editor;
    return editor;
}

NodeEditor& TheNodeEditor() {
    static NodeEditor editor;
    return editor;
}

void StyleNodeEditor(NodeEditor& editor) {
    NodeEditor::Style& style = editor.style();
    style.gridSpacing = 64.0f;
    style.nodeCornerRounding = 4.0f;
    style.linkThickness = 2.0f;
    style.linkLineSegmentsPerLength = 1.0f;
    auto& colors = style.colors;
    // Colours are packed as alpha, blue, green, red from the high byte down: 0xFF2FEF4A is red 74,
    // green 239, blue 47, the same green as the pin text in the graph.
    colors[NodeEditor::ColorNodeBackground] = 0xFF373737;
    colors[NodeEditor::ColorNodeBackgroundHovered] = 0xFF464646;
    colors[NodeEditor::ColorNodeBackgroundSelected] = 0xFF464646;
    // Alpha 0 hides the outline by default; the graph pushes an opaque one for a selected state.
    colors[NodeEditor::ColorNodeOutline] = 0x00000000;
    colors[NodeEditor::ColorTitleBar] = 0xFF646464;
    colors[NodeEditor::ColorTitleBarHovered] = 0xFF787878;
    colors[NodeEditor::ColorTitleBarSelected] = 0xFF787878;
    colors[NodeEditor::ColorLink] = 0xFF2FEF4A;
    colors[NodeEditor::ColorLinkHovered] = 0xFFFFFFFF;
    colors[NodeEditor::ColorLinkSelected] = 0xFFFFFFFF;
    colors[NodeEditor::ColorPin] = 0xFF2FEF4A;
    colors[NodeEditor::ColorPinHovered] = 0xFFFFFFFF;
    colors[NodeEditor::ColorGridBackground] = 0xFF141414;
    editor.panModifier = [] { return ImGui::GetIO().KeyCtrl; };
}

} // namespace

EditorWindow::EditorWindow() : editor(&TheEditor()) {}

EditorWindow& GetFSMEditorWindow() {
    static EditorWindow window;
    return window;
}

void EditorWindow::initialize() {
    if (!NodeEditor::Current()) NodeEditor::SetCurrent(&TheNodeEditor());
    StyleNodeEditor(*NodeEditor::Current());

    using Studio::ShortcutManager;
    ShortcutManager& shortcuts = ShortcutManager::Get("VisualFSM");
    // The shortcut list outlives this call, so a second run stops here instead of registering
    // everything twice.
    if (!shortcuts.entries().empty()) return;
    SaveLoadEditor* document = editor;
    auto on = [&shortcuts](const char* text, std::function<void()> action) {
        shortcuts.Register(
                text, [action = std::move(action)](const Studio::ShortcutTuple&) { action(); },
                ShortcutManager::Pressed);
    };
    on("MOD+N", [document] { FileAction::New(document); });
    // The handler is looked up at the key press, so it may be set or replaced after set-up;
    // without one the key does nothing.
    on("MOD+S", [this] {
        if (saveHandler) saveHandler(*this);
    });
    on("MOD+O", [document] { FileAction::Open(document); });
    // Undo and redo are themselves commands: the Redo action means "carry out this command", which
    // for CommandUndo is the undo.
    on("MOD+Z", [] { FSMHistory().Push<Studio::CommandUndo>(Studio::CommandAction::Redo); });
    on("MOD+Y", [] { FSMHistory().Push<Studio::CommandRedo>(Studio::CommandAction::Redo); });
    on("Z", [document] {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        AddState(document->project, NodeEditor::Current(), mouse.x, mouse.y);
    });
    // The shortcuts read document->project when pressed rather than capturing it, so they act on
    // the project that is open at that moment.
    on("X", [document] {
        if (document->project)
            DeleteSelection(document->project->currentFSM(), document->project->selection);
    });
    on("S", [document] {
        if (document->project && document->project->currentFSM())
            FocusOnScreen(document->project->currentFSM());
    });
    on("F", [document] { FocusOnSelection(document->project); });
    on("R", [document] { ResetView(document->project); });
}

bool EditorWindow::render() {
    if (!open) return false;
    if (!initialized) {
        initialize();
        initialized = true;
    }
    // Set-up ran only once, so a node editor that has since been unset is put back here; the graph
    // draws nothing without one.
    if (!NodeEditor::Current()) NodeEditor::SetCurrent(&TheNodeEditor());
    // Flushing comes before drawing so that commands pushed since the last frame are dealt with
    // before the window walks the project's lists.
    FSMHistory().Flush();
    return editor->renderWindow();
}

bool EditorWindow::load(const nlohmann::json& value) {
    // The three empty forms are folded into a null value, so the document editor has one case for
    // "no project"; an object such as {"a": 1} goes through unchanged.
    if (value.is_null() || ((value.is_object() || value.is_array()) && value.empty())) {
        return editor->load(nlohmann::json());
    }
    return editor->load(value);
}

bool EditorWindow::save(nlohmann::ordered_json& value) { return editor->save(value, 4); }

// The project is dereferenced here, so one must exist before a picker is drawn.
bool EditorWindow::comboFSM(const char* label, UUID& fsmUuid) {
    return ComboFSM(*editor->project, label, fsmUuid);
}

} // namespace Tarn::VisualFSM
