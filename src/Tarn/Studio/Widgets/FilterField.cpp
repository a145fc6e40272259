/*
 * Draws a search box over an ImGui text filter and lets code set that filter's text, the input and
 * the setter both ending in freshly parsed terms.
 */
#include "Tarn/Studio/Widgets/FilterField.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <cstdio>

#include <imgui.h>

namespace Tarn::Studio::IntegrationUI {

void SetFilterText(ImGuiTextFilter& filter, const char* text) {
    // Longer text is cut and still terminated; null empties the filter.
    std::snprintf(filter.InputBuf, sizeof(filter.InputBuf), "%s", text != nullptr ? text : "");
    // Matching uses the parsed terms, so without this the old ones would stay in force.
    filter.Build();
}

bool DrawFilterField(ImGuiTextFilter& filter, float reservedWidth) {
    // The icon is as wide as the field is high.
    const float side = ImGui::GetFrameHeight();
    ImGuiEx::TextBox(kIconSearch, ImVec2(side, 0.0f));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    const bool changed = filter.Draw("##text", ImGui::GetContentRegionAvail().x - reservedWidth);
    ImGui::PopStyleColor();
    // The last item is the input, so the underline leaves out the icon.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f),
                                        IM_COL32(255, 255, 255, 24));
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI
