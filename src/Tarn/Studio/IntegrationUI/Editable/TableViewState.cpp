/*
 * Draws the header row of an ImGui table and turns a press on its select-all button into a request
 * bit in `flags`, for the table's owner to carry out. It must run inside an open table whose
 * columns are set up, and the styles it pushes outlast it.
 */
#include "Tarn/Studio/IntegrationUI/Editable/TableViewState.h"

#include "Tarn/Core/IconNames.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace Tarn::Studio::IntegrationUI {

void TableViewState::renderHeaderRow() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Rounded to whole pixels: a padding of 4 by 3 becomes 3 by 2.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(std::round(0.8f * style.FramePadding.x),
                               std::round(0.8f * style.FramePadding.y)));
    const ImVec4 clear(0.0f, 0.0f, 0.0f, 0.0f);
    for (ImGuiCol colour : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(colour, clear);
    }
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    const std::uint32_t summary = flags & kSummaryMask;
    char label[160];
    for (int column = 0; column < ImGui::TableGetColumnCount(); ++column) {
        // False for a column that is hidden or clipped, which needs no header.
        if (!ImGui::TableSetColumnIndex(column)) continue;
        if (column == 0) {
            const char* glyph = summary == kSummaryNone  ? kIconRectangle
                                : summary == kSummaryAll ? kIconAllChecked
                                                         : kIconSomeChecked;
            // The ID after "###" stays the same while the glyph changes with the summary.
            std::snprintf(label, sizeof label, "%s###%d.checkbox", glyph, 0);
            if (ImGui::Button(label)) {
                // Drops pending requests, a scroll included, but keeps the summary bits: 0x42 (all
                // selected, scroll) becomes 0x22.
                flags = (flags & ~kRequestMask) |
                        (summary == kSummaryAll ? kRequestClear : kRequestSelectAll);
            }
            ImGui::SameLine();
            ImGui::TableHeader("##0");
        } else {
            std::snprintf(label, sizeof label, "%s##%d", ImGui::TableGetColumnName(column), column);
            ImGui::TableHeader(label);
        }
    }
    ImGui::NewLine();
    // Pushed after the headers, so those still show the theme's header colours. With the three
    // button colours above, this makes the nine of kPushedColors.
    for (ImGuiCol colour : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive,
                            ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
        ImGui::PushStyleColor(colour, clear);
    }
}

} // namespace Tarn::Studio::IntegrationUI
