/*
 * Draws the frame of a properties pane as a pair of calls with the caller's widgets between them.
 * BeginPropertiesPanel pushes styles, opens one or two nested child regions and stores what it did
 * on a stack, from which EndPropertiesPanel undoes it in reverse.
 */
#include "Tarn/VisualFSM/Editor/PropertiesPanel.h"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "Tarn/Studio/Widgets/ImGuiEx.h"

namespace Tarn::VisualFSM {

namespace {

/// What BeginPropertiesPanel pushed, for EndPropertiesPanel to undo.
struct PanelRecord {
    bool visible = false;
    int styleVars = 0;
    int colors = 0;
};

// Being a stack, it lets panes nest: each end takes the record of the latest begin.
std::vector<PanelRecord>& PanelStack() {
    static std::vector<PanelRecord> stack;
    return stack;
}

} // namespace

bool BeginPropertiesPanel(const char* windowId, const char* title, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float h = style.FramePadding.x * 0.5f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, style.Colors[ImGuiCol_WindowBg]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(h, h));
    bool visible = ImGui::BeginChild(windowId, ImVec2(width, 0.0f), false,
                                     ImGuiWindowFlags_NoScrollbar |
                                             ImGuiWindowFlags_AlwaysUseWindowPadding);
    PanelRecord record{visible, 1, 1};
    if (visible) {
        // style is the live style, so this reads the window background pushed above, not the
        // former child colour.
        ImVec4 child = style.Colors[ImGuiCol_ChildBg];
        ImGui::PushStyleColor(ImGuiCol_ChildBg, child);
        float square = std::max(style.FramePadding.x, style.FramePadding.y);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2.0f * h, 2.0f * h));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(square, square));
        // Zero spacing closes the gap between title box and inner child; it is popped before that
        // child begins, so the caller's widgets keep the normal spacing.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        ImGuiEx::TextBox(title, child, ImVec2(-FLT_MIN, 0.0f));
        ImGui::PopStyleVar();
        ImGui::BeginChild("###child", ImVec2(0.0f, 0.0f), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
        // A visible pane thus records 3 style variables and 2 colours, a hidden one 1 and 1.
        record.styleVars += 2;
        record.colors += 1;
    }
    // Stored for a hidden pane too, because ImGui wants EndChild whatever BeginChild returned.
    PanelStack().push_back(record);
    return visible;
}

void EndPropertiesPanel() {
    if (PanelStack().empty()) return;
    PanelRecord record = PanelStack().back();
    PanelStack().pop_back();
    // What was pushed inside the pane is popped before the pane ends, the rest after it.
    if (record.visible) {
        ImGui::EndChild();
        // One variable and one colour belong to the outer child and stay until it ends: of 3 and
        // 2, this pops 2 and 1.
        ImGui::PopStyleVar(record.styleVars - 1);
        ImGui::PopStyleColor(record.colors - 1);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar(1);
    ImGui::PopStyleColor(1);
}

} // namespace Tarn::VisualFSM
