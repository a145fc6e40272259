/*
 * Keeps the project under edit and draws the editor window around it each frame. renderWindow
 * first has syncShownFSM match current to the project's choice, then draws the properties, the
 * graph, the hierarchy and lastly the menu bar, whose items reach the file actions, the undo
 * history and the view operations. Loading deletes the former project, so load also drops what
 * refers to it: current, the history and the node editor's selections.
 */
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Editor/FSMGraph.h"
#include "Tarn/VisualFSM/Editor/FSMProjectView.h"
#include "Tarn/VisualFSM/Editor/FSMProperties.h"
#include "Tarn/VisualFSM/Editor/FileAction.h"
#include "Tarn/VisualFSM/Editor/MenuLabel.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/Editor/PropertiesPanel.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

namespace Tarn::VisualFSM {

namespace {

// These limits hold for the mouse wheel only; the focus functions set their zoom without them.
constexpr float kMinWheelZoom = 0.25f;
constexpr float kMaxWheelZoom = 2.0f;

// Looks in the same "VisualFSM" group that renderWindow updates. The result may be null, which
// MenuItem accepts as "no shortcut text".
const char* ShortcutLabel(const char* text) {
    Studio::ShortcutManager& shortcuts = Studio::ShortcutManager::Get("VisualFSM");
    return shortcuts.GetLabel(shortcuts.Find(text));
}

void HelpRow(const char* key, const char* value) {
    ImGui::TextUnformatted(Studio::Localize(key));
    // The offset counts from the window's left edge, not from the end of the key text, so the
    // values line up in a column.
    ImGui::SameLine(160.0f);
    ImGui::TextUnformatted(value);
}

std::string ShortcutText(const char* text) {
    // A std::string must not be built from null, so a shortcut without a label shows its own text,
    // such as "MOD+Z".
    const char* label = ShortcutLabel(text);
    return label ? label : text;
}

} // namespace

// A null JSON value yields the placeholder project, which renderWindow tests for.
SaveLoadEditor::SaveLoadEditor() { LoadFSMProject(project, nlohmann::json()); }

SaveLoadEditor::~SaveLoadEditor() { delete project; }

bool SaveLoadEditor::load(const nlohmann::json& value) {
    // Loading goes through a local pointer, so the member changes only after success.
    FSMProject* loaded = project;
    if (!LoadFSMProject(loaded, value)) return false;
    project = loaded;
    // Besides dropping a dead pointer, null makes syncShownFSM see a change on the next frame,
    // even if a new machine were to land at the old address.
    current = nullptr;
    // Commands on the history point into the project just deleted.
    FSMHistory().Reset();
    if (NodeEditor* editor = NodeEditor::Current()) {
        editor->clearNodeSelection();
        editor->clearLinkSelection();
    }
    return true;
}

bool SaveLoadEditor::save(nlohmann::ordered_json& value, int version) {
    return SaveFSMProject(project, value, version);
}

void SaveLoadEditor::syncShownFSM() {
    FSM* chosen = project->placeholder ? nullptr : project->selectCurrent("");
    // Without this return the nodes and the selection would be wiped on every frame.
    if (chosen == current) return;
    current = chosen;
    if (chosen) chosen->stateBits |= kComponentNewlyShown;
    // Node ids are state ids, unique only within one machine: the new one starts afresh.
    if (NodeEditor* editor = NodeEditor::Current()) editor->clearNodes();
    project->selection.clear();
}

bool SaveLoadEditor::renderWindow() {
    EditorWindow& window = GetFSMEditorWindow();
    if (project->placeholder) {
        // This branch leaves before any style is pushed, so it has nothing to pop.
        FileAction::NewTSPROJ(this);
        return false;
    }
    syncShownFSM();

    // In ImGui's default packing the bytes are alpha, blue, green, red: 0xFF2FEF4A is red 0x4A,
    // green 0xEF, blue 0x2F. The five colours and two style variables pushed here must match the
    // counts popped at the end.
    ImGui::PushStyleColor(ImGuiCol_CheckMark, 0xFF2FEF4A);
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, 0xFF00A551);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, 0xFF00B15A);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFF00A551);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0xFF00B15A);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    bool result = false;
    if (window.open) {
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f), ImGuiCond_FirstUseEver);
        bool visible =
                ImGui::Begin("Visual FSM###window.fsm", &window.open, ImGuiWindowFlags_MenuBar);
        if (visible) {
            // The editor's shortcuts take the frame's keys while its window is hovered.
            Studio::ShortcutManager::ResetAll();
            if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
                Studio::ShortcutManager::Get("VisualFSM").Update();

            // A quarter of the free width, so 1280 gives 320. The floor of 1 matters because ImGui
            // reads a child width of 0 as "all that is left".
            float paneWidth = std::max(ImGui::GetContentRegionAvail().x * 0.25f, 1.0f);
            FSM* shown = current ? current->asFSM() : nullptr;
            // The call stands before the test of shown so that it runs with no machine too;
            // EndPropertiesPanel below is unconditional and needs its record.
            if (BeginPropertiesPanel("###window.fsm.properties",
                                     shown ? Component::kindTitle(shown) : "", paneWidth) &&
                shown) {
                RenderFSMProperties(*shown);
            }
            EndPropertiesPanel();
            ImGui::SameLine();

            NodeEditor* editor = NodeEditor::Current();
            ImGui::BeginChild("###window.fsm.editor", ImVec2(0.0f, 0.0f), false,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
            if (editor) {
                // Without a machine the node editor still gets an empty frame; canvasMin and the
                // wheel zoom below are used in both cases.
                if (shown) {
                    RenderFSMGraph(*shown);
                } else {
                    editor->begin();
                    editor->end();
                }
                // Moves the cursor back to the canvas corner, so the hierarchy is laid over the
                // graph instead of after it.
                ImGui::SetCursorScreenPos(editor->canvasMin());
                RenderFSMHierarchy(*project);
                const ImGuiIO& io = ImGui::GetIO();
                if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                    io.MouseWheel != 0.0f) {
                    // Each wheel step changes the zoom by a tenth of its present value: 1.0
                    // becomes 1.1 or 0.9, and 1.9 would become 2.09 but is held at 2.0.
                    float zoom = std::clamp(editor->zoom() * (1.0f + 0.1f * io.MouseWheel),
                                            kMinWheelZoom, kMaxWheelZoom);
                    editor->setZoom(zoom, io.MousePos);
                }
            }
            ImGui::EndChild();
            // Has to follow EndChild: BeginMenuBar works on the current window, and only the outer
            // one was begun with the menu bar flag.
            renderMenuBar();
        }
        // End is due even when Begin returned false, as for a collapsed window.
        ImGui::End();
        // Tells that the window was open when the frame began. It is still true on the frame in
        // which the close button or the Close item clears window.open.
        result = true;
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    return result;
}

void SaveLoadEditor::renderMenuBar() {
    EditorWindow& window = GetFSMEditorWindow();
    Studio::CommandManager& history = FSMHistory();
    // Pushed before BeginMenuBar and popped after its block, so the count balances even when the
    // bar is not drawn.
    int pushed = ImGuiEx::PushCompactSpacing(ImGui::GetFrameHeight());
    if (ImGui::BeginMenuBar()) {
        if (ImGui::BeginMenu(MenuLabel("File", "menu.file"))) {
            if (ImGui::MenuItem(MenuLabel("New", "menu.file.new"), ShortcutLabel("MOD+N")))
                FileAction::New(this);
            if (ImGui::MenuItem(MenuLabel("Open", "menu.file.open"), ShortcutLabel("MOD+O")))
                FileAction::Open(this);
            // Saving goes through the window's handler; the item is disabled while none is set, as
            // calling an empty one would throw.
            if (ImGui::MenuItem(MenuLabel("Save", "menu.file.save"), ShortcutLabel("MOD+S"), false,
                                static_cast<bool>(window.saveHandler))) {
                window.saveHandler(window);
            }
            ImGui::Separator();
            if (ImGui::MenuItem(MenuLabel("Import", "menu.file.import"))) FileAction::Import(this);
            if (ImGui::BeginMenu(MenuLabel("Export", "menu.file.export"))) {
                if (ImGui::MenuItem(MenuLabel("JSON", "menu.file.export.json")))
                    FileAction::Export(this, 3);
                ImGui::EndMenu();
            }
            ImGui::Separator();
            // Only clears the flag: the current frame is finished normally, and the next call
            // skips the window.
            if (ImGui::MenuItem(MenuLabel("Close", "menu.file.close"))) window.open = false;
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(MenuLabel("Edit", "menu.edit"))) {
            if (ImGui::MenuItem(MenuLabel("Undo", "menu.edit.undo"), ShortcutLabel("MOD+Z"), false,
                                history.CanUndo())) {
                // Undo is itself a command pushed on the history. Both items pass
                // CommandAction::Redo; the command type, CommandUndo or CommandRedo, sets the
                // direction.
                history.Push<Studio::CommandUndo>(Studio::CommandAction::Redo);
            }
            if (ImGui::MenuItem(MenuLabel("Redo", "menu.edit.redo"), ShortcutLabel("MOD+Y"), false,
                                history.CanRedo())) {
                history.Push<Studio::CommandRedo>(Studio::CommandAction::Redo);
            }
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(MenuLabel("View", "menu.view"))) {
            FSM* shown = current ? current->asFSM() : nullptr;
            // A disabled item never returns true, so the action runs only with a machine shown.
            if (ImGui::MenuItem(Studio::Localize("Focus on Screen"), ShortcutLabel("S"), false,
                                shown != nullptr)) {
                FocusOnScreen(shown);
            }
            if (ImGui::MenuItem(Studio::Localize("Focus on Selection"), ShortcutLabel("F"), false,
                                !project->selection.empty())) {
                FocusOnSelection(project);
            }
            if (ImGui::MenuItem(Studio::Localize("Reset View"), ShortcutLabel("R"), false,
                                shown != nullptr)) {
                ResetView(project);
            }
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(MenuLabel("Help", "menu.help"))) {
            if (ImGui::BeginMenu(MenuLabel("Control", "menu.help.control"))) {
                // Z, X and the mouse gestures are fixed text, whereas the rows using ShortcutText
                // show the shortcut manager's label.
                HelpRow("Add State", "Z");
                HelpRow("Add Transition", "Drag pin to another pin");
                HelpRow("Reconnect Transition", "Drag pin to another pin");
                HelpRow("Delete Selection(s)", "X");
                ImGui::Separator();
                // The temporary string lives until the call returns, long enough for HelpRow to
                // draw it.
                HelpRow("Focus on Screen", ShortcutText("S").c_str());
                HelpRow("Focus on Selection", ShortcutText("F").c_str());
                HelpRow("Reset View", ShortcutText("R").c_str());
                ImGui::Separator();
                HelpRow("Pan", "Drag   with MMB");
                HelpRow("Zoom", "Scroll with MMB");
                ImGui::Separator();
                HelpRow("Undo", ShortcutText("MOD+Z").c_str());
                HelpRow("Redo", ShortcutText("MOD+Y").c_str());
                ImGui::EndMenu();
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenuBar();
    }
    ImGuiEx::PopStyleVars(pushed);
}

} // namespace Tarn::VisualFSM
