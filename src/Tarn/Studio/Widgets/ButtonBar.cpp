/*
 * Draws a row of icon buttons with Dear ImGui and turns clicks and hovers into shortcut calls and
 * tooltips. Each frame the owner queues buttons and calls render(), which records one result per
 * button; handleItem() or pollItem() then looks a result up by its index. render() empties the
 * queue but not the results, so clear() or clearResults() has to run before the next frame's
 * render() for indices to start at 0 again. The shortcut calls are one static set shared by all
 * bars.
 */
#include "Tarn/Studio/Widgets/ButtonBar.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <imgui.h>

#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

// ---- ButtonBar -----------------------------------------------------------------------------

ButtonBar::ShortcutCalls& ButtonBar::Shortcuts() {
    // Created on first use and returned by reference, so assigning to its members changes what all
    // bars call.
    static ShortcutCalls calls;
    return calls;
}

ButtonBar::ButtonBar(std::string id) : mId(std::move(id)) {
    // Half the padding that ButtonSize() takes off the bar height: a bar of 40 with padding 8 has
    // buttons of 32 starting at 4, which leaves 4 below.
    cursorY =
            ImGui::GetCurrentContext() != nullptr ? ImGui::GetStyle().WindowPadding.y * 0.5f : 0.0f;
}

void ButtonBar::setHeight(float barHeight) {
    const std::array<float, 2> size = ButtonSize(barHeight);
    buttonWidth = size[0];
    buttonHeight = size[1];
}

std::array<float, 2> ButtonBar::ButtonSize(float barHeight) {
    const float padding =
            ImGui::GetCurrentContext() != nullptr ? ImGui::GetStyle().WindowPadding.y : 0.0f;
    const float side = barHeight - padding;
    return {side, side};
}

// The counts must match the pushes exactly, or the ImGui style stacks become unbalanced.
void ButtonBar::PopToolBarStyle() {
    ImGui::PopStyleColor(9);
    ImGui::PopStyleVar(1);
}

void ButtonBar::clear() {
    mQueued.clear();
    mResults.clear();
}

void ButtonBar::render() {
    for (const Button& button : mQueued) {
        const bool dim = dimUnselected && !button.selected;
        if (dim) {
            ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
            text.w *= 0.5f;
            ImGui::PushStyleColor(ImGuiCol_Text, text);
        }
        ImGui::SetCursorPosY(cursorY);
        if (!button.enabled) ImGui::BeginDisabled();
        // Taken before the button moves the cursor; tooltip() uses it as the button's top-left
        // corner.
        const ImVec2 position = ImGui::GetCursorScreenPos();
        char label[96];
        std::snprintf(label, sizeof label, "%s##%s", button.icon.c_str(), mId.c_str());
        // The running result count serves as the ID, so two buttons with the same icon stay
        // distinct.
        ImGui::PushID(static_cast<int>(mResults.size()));
        const bool clicked =
                ImGui::Selectable(label, button.selected, 0, ImVec2(buttonWidth, buttonHeight));
        ImGui::PopID();
        // IsItemHovered() refers to the item just submitted, so it must directly follow the
        // button. It reports false for a disabled item, which therefore gets no tooltip.
        mResults.push_back({position.x, position.y, clicked, ImGui::IsItemHovered()});
        if (!button.enabled) ImGui::EndDisabled();
        if (dim) ImGui::PopStyleColor();
        if (button.sameLine) ImGui::SameLine();
    }
    mQueued.clear();
}

ButtonBar::TooltipPlace ButtonBar::PlaceTooltip(float x, float y, float buttonHeight, float width,
                                                float height, float displayWidth,
                                                float displayHeight) {
    constexpr float kGap = 8.0f;
    TooltipPlace place;
    // With y 700, a button of 32, a tooltip of 30 and a display of 720, the bottom would be at
    // 770; the tooltip's lower edge goes to 692 instead.
    if (y + buttonHeight + kGap + height <= displayHeight) {
        place.y = y + buttonHeight + kGap;
    } else {
        place.y = y - kGap;
        place.pivotY = 1.0f;
    }
    // With x 1900, width 100 and a display of 1920, the right edge is pinned to 1920 and the
    // tooltip starts at 1820.
    if (x + width > displayWidth) {
        place.x = displayWidth;
        place.pivotX = 1.0f;
    } else {
        place.x = x < 0.0f ? 0.0f : x;
    }
    return place;
}

void ButtonBar::tooltip(std::size_t index, const char* text, const std::string& second) {
    // The index is not checked here; handleItem() and pollItem() do that first.
    const ButtonState& state = mResults[index];
    // The tooltip's size as it will be laid out (the text, then the shortcut's box on the same
    // line), to keep it on the display; the pivot then puts its edge exactly where it belongs.
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = ImGui::CalcTextSize(text).x;
    float height = ImGui::GetFontSize();
    if (!second.empty()) {
        width += style.ItemSpacing.x + ImGui::CalcTextSize(second.c_str()).x +
                 2.0f * style.FramePadding.x;
        height += 2.0f * style.FramePadding.y;
    }
    width += 2.0f * style.WindowPadding.x;
    height += 2.0f * style.WindowPadding.y;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const TooltipPlace place =
            PlaceTooltip(state.x, state.y, buttonHeight, width, height, display.x, display.y);
    // Applies to the next window begun, so it has to come before BeginTooltip().
    ImGui::SetNextWindowPos(ImVec2(place.x, place.y), ImGuiCond_Always,
                            ImVec2(place.pivotX, place.pivotY));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    if (!second.empty()) {
        ImGui::SameLine();
        ImGuiEx::TextBox(second.c_str());
    }
    ImGui::EndTooltip();
}

void ButtonBar::handleItem(std::size_t index, const char* tooltipText, const char* shortcut) {
    // An index without a result, as before the first render(), is ignored.
    if (index >= mResults.size()) return;
    const ButtonState& state = mResults[index];
    // A click takes precedence over hovering, so no tooltip is drawn in that frame.
    if (state.clicked) {
        Shortcuts().invoke(shortcut);
        return;
    }
    if (state.hovered) tooltip(index, tooltipText, Shortcuts().label(shortcut));
}

// Leaves the shortcut unfired on a click; its text is used only for the tooltip's label.
bool ButtonBar::pollItem(std::size_t index, const char* tooltipText, const char* shortcut) {
    if (index >= mResults.size()) return false;
    const ButtonState& state = mResults[index];
    if (state.clicked) return true;
    if (state.hovered) tooltip(index, tooltipText, Shortcuts().label(shortcut));
    return false;
}

} // namespace Tarn::Studio::IntegrationUI
