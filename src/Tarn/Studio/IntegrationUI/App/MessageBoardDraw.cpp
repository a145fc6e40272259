/*
 * Draws the message log as a filter row with two buttons above a scrolling child window. Each
 * frame first takes in the text queued by other threads, then applies the buttons, then picks the
 * rows: the cached matches when a filter is active, else each line of the board. A clipper limits
 * drawing to the rows in view, which relies on all rows having the same height. The level prefix
 * of a line sets its icon and colour at drawing time, so the stored text keeps its prefix.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"

#include "Tarn/Studio/Widgets/FilterField.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

// The Message window: the board's lines with level icons, a filter, copy and clear.

namespace Tarn::Studio::IntegrationUI {

namespace {
/// The side of the square icon buttons of the window's top row.
float ButtonSize() { return ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y; }
} // namespace

// "W/disk full" gives the warning icon, yellow and "disk full". A line without '/' in second place
// keeps its whole text under the debug icon, and an unknown letter such as "X/abc" keeps its whole
// text with no icon.
MessageLineStyle StyleMessageLine(std::string_view line) {
    if (line.size() < 2 || line[1] != '/') return {kIconDebug, false, false, line};
    const std::string_view rest = line.substr(2);
    switch (line[0]) {
    case 'V':
    case 'D': return {kIconDebug, false, false, rest};
    case 'I': return {kIconInfo, false, false, rest};
    case 'W': return {kIconWarning, true, false, rest};
    case 'F': return {kIconError, false, true, rest};
    default: return {"", false, false, line};
    }
}

void MessageBoard::render() {
    drainPending();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = ButtonSize() - style.WindowPadding.y;
    ImGuiTextFilter& textFilter = filter();
    DrawFilterField(textFilter, 2.0f * style.ItemSpacing.x + 2.0f * side);
    ImGui::SameLine();
    ImGuiEx::PushFlatButtonColors();
    char label[32];
    std::snprintf(label, sizeof label, "%s##message.copy", kIconCopy);
    const bool copy = ImGui::Button(label, ImVec2(side, side));
    ImGui::SameLine();
    std::snprintf(label, sizeof label, "%s##message.clear", kIconDelete);
    const bool wipe = ImGui::Button(label, ImVec2(side, side));
    ImGuiEx::PopStyleColors(3);

    ImGui::BeginChild("##scroll", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    // Copies the whole log, including lines the filter hides. It runs before the wipe, and the
    // wipe runs before any row is looked up, so no index into the old text is used.
    if (copy) ImGui::SetClipboardText(mText.c_str());
    if (wipe) clear();
    // Without vertical spacing each row is exactly rowHeight tall, the height the clipper is given
    // to work out positions.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    mDrawnLines = 0;
    const float rowHeight = ImGui::GetFrameHeight();
    auto drawLine = [&](std::size_t index) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The stripe follows the line's index in the board, not its row on screen, so it stays
        // with the line while scrolling or filtering.
        if (index % 2 == 0) {
            const ImVec2 pos = window->DC.CursorPos;
            window->DrawList->AddRectFilled(
                    pos, pos + ImVec2(ImGui::GetContentRegionAvail().x, rowHeight),
                    IM_COL32(255, 255, 255, 3));
        }
        const MessageLineStyle lineStyle = StyleMessageLine(line(index));
        const ImVec4 color = lineStyle.failure   ? ImVec4(1, 0, 0, 1)
                             : lineStyle.warning ? ImVec4(1, 1, 0, 1)
                                                 : style.Colors[ImGuiCol_Text];
        ImGuiEx::TextBox(lineStyle.icon, nullptr, &color, ImVec2(rowHeight, rowHeight));
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        // The view points into the board's text, where no NUL ends the line, so the end is passed
        // too.
        ImGui::TextUnformatted(lineStyle.text.data(),
                               lineStyle.text.data() + lineStyle.text.size());
        ++mDrawnLines;
    };
    if (!mText.empty()) {
        // Only the rows in view are drawn, with a filter or without: tens of thousands of
        // matching lines drawn whole cost milliseconds a frame and overflow the draw list.
        const std::vector<std::size_t>* matches =
                textFilter.IsActive() ? &matchingLines() : nullptr;
        const std::size_t rows = matches != nullptr ? matches->size() : lineCount();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows), rowHeight);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const auto r = static_cast<std::size_t>(row);
                drawLine(matches != nullptr ? (*matches)[r] : r);
            }
        }
    }
    ImGui::PopStyleVar();
    // The scroll maximum still comes from the content measured earlier, so a view that was at the
    // end follows newly added lines, while one scrolled up stays put.
    if (autoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

void RenderMessageWindow() { MessageBoard::Instance().render(); }

} // namespace Tarn::Studio::IntegrationUI
