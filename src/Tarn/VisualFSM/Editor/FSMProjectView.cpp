// The FSM project's widgets: the machine combo of the AR inspectors and the machine menu drawn
// over the node editor.
#include "Tarn/VisualFSM/Editor/FSMProjectView.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/Editor/MenuLabel.h"
#include "Tarn/VisualFSM/Editor/PopupNewFSM.h"

namespace Tarn::VisualFSM {

namespace {

// ImGui shows the text before "###" and takes the id from "###" onwards, so two machines of the
// same name still get separate rows. A machine "Door" with id 7 gives "Door###7", shown as "Door".
const char* NameWithId(const FSM* machine) {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, "%s###%d", machine->name.c_str(), machine->id);
    return buffer;
}

} // namespace

// The reference is resolved before the menu is drawn, because the preview text, the ticks and the
// return value depend on it. While it stays unresolved the result is true on each call, not just
// after a click.
bool ComboFSM(FSMProject& project, const char* label, UUID& fsmUuid) {
    ImGuiEx::FillFrame(ImGui::GetColorU32(ImGuiCol_Header), ImVec2(0.0f, 0.0f));
    if (project.fsmsByUuid.empty()) project.presetFadeInOut();

    FSM* referenced = project.findFSM(fsmUuid);
    bool unresolved = referenced == nullptr;
    bool namesPreset = false;
    if (referenced) {
        // The preset is compared by uuid, and just when the reference resolves, so a dangling uuid
        // cannot tick the preset entry.
        FSM* preset = project.presetFadeInOut();
        namesPreset = preset && preset->uuid == fsmUuid;
    }
    const char* preview = referenced ? referenced->name.c_str() : "-";

    bool chosen = false;
    FSM* choice = nullptr;
    char* menuLabel = NextScratchBuffer();
    // The caller's label becomes the id part, so the menu keeps its id when the preview changes to
    // another machine's name. A null label leaves that part empty.
    std::snprintf(menuLabel, kScratchBufferSize, "%s###%s", preview, label ? label : "");
    if (ImGuiEx::BeginMenuClick(menuLabel)) {
        bool set = !fsmUuid.isNil();
        if (ImGuiEx::MenuItem("-###null", nullptr, set && unresolved)) {
            chosen = true;
        }
        if (ImGuiEx::MenuItem("Preset: Fade In/Out###default", nullptr, set && namesPreset)) {
            chosen = true;
            choice = project.presetFadeInOut();
        }
        SeparatorStrip();
        // Name entries whose uuid no longer finds a machine are passed over. The preset is left
        // out too, as it has its own entry above.
        for (const auto& [fsmName, key] : project.fsmsByName) {
            FSM* machine = project.findFSM(key);
            if (!machine || project.isPreset(machine)) continue;
            if (ImGuiEx::MenuItem(NameWithId(machine), nullptr, machine == referenced)) {
                chosen = true;
                choice = machine;
            }
        }
        if (chosen) ImGui::CloseCurrentPopup();
        ImGuiEx::EndMenuFramed();
    }
    if (!chosen && !unresolved) return false;
    // A choice without a machine, which is the "-" entry, and an unresolved reference both end as
    // UUID{}.
    fsmUuid = chosen && choice ? choice->uuid : UUID{};
    return true;
}

void RenderFSMHierarchy(FSMProject& project) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(cursor.x + 16.0f, cursor.y + 16.0f));
    // The larger padding serves both axes: a FramePadding of (4, 3) becomes (4, 4).
    float padding = std::max(style.FramePadding.x, style.FramePadding.y);
    // Eight style variables and one colour are pushed from here on. The pops at the end of the
    // function must match these counts, or the style leaks into later widgets.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, padding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));

    // A project that holds just the preset counts as having no machine of its own. The size test
    // comes first, so begin() is read only when there is an entry.
    bool onlyPreset =
            project.fsmsByUuid.size() == 1 && project.isPreset(project.fsmsByUuid.begin()->second);
    // Testing current here also lets the other branch dereference it.
    if (project.fsmsByUuid.empty() || onlyPreset || !project.current) {
        const char* text = Studio::Localize("Create New FSM");
        ImVec2 size = ImGuiEx::CalcButtonSize(text);
        ImGui::BeginChild("###window.fsm.hierarhcy", size, true, ImGuiWindowFlags_NoScrollbar);
        if (ImGui::Button(text, size)) PopupNewFSM::Open(&project);
        ImGui::EndChild();
    } else {
        char* label = NextScratchBuffer();
        // The fixed part after "###" keeps the menu's id when another machine becomes current. The
        // row and the popup below must use the same label.
        std::snprintf(label, kScratchBufferSize, "%s###menu.fsm", project.current->name.c_str());
        // The last argument leaves "###menu.fsm" out of the measured text.
        ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
        // With a font size of 13 and a padding of 4, a text 60 wide gives 60 + 39 + 16 = 115 and
        // is raised to 160, while one 120 wide gives 175.
        ImVec2 size(std::max(text.x + ImGui::GetFontSize() * 3.0f + padding * 4.0f, 160.0f),
                    text.y + padding * 2.0f);
        ImGui::BeginChild("###window.fsm.hierarhcy", size, true, ImGuiWindowFlags_NoScrollbar);
        // The header is the menu's own row, in the header colour (half alpha while closed).
        ImVec4 background = style.Colors[ImGuiCol_Header];
        background.w *= 0.5f;
        ImGui::PushStyleColor(ImGuiCol_Header, background);
        bool open = ImGuiEx::BeginMenuItemClick(label);
        // Popped before the popup is drawn, so its rows keep the full header colour.
        ImGui::PopStyleColor();
        if (open && ImGuiEx::BeginMenuPopup(label)) {
            for (const auto& [fsmName, key] : project.fsmsByName) {
                FSM* machine = project.findFSM(key);
                if (!machine || project.isPreset(machine)) continue;
                if (ImGuiEx::MenuItem(NameWithId(machine), nullptr, machine == project.current)) {
                    project.current = machine;
                    ImGui::CloseCurrentPopup();
                }
            }
            SeparatorStrip();
            char* create = NextScratchBuffer();
            std::snprintf(create, kScratchBufferSize, "%s###menu.create.fsm",
                          Studio::Localize("Create New FSM.."));
            if (ImGuiEx::MenuItem(create)) {
                ImGui::CloseCurrentPopup();
                PopupNewFSM::Open(&project);
            }
            ImGuiEx::EndMenuFramed();
        }
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(8);
}

} // namespace Tarn::VisualFSM
