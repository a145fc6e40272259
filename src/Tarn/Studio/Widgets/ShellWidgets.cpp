/*
 * Supplies small composite widgets for the editor: stable labels, a help tooltip, a button row, a
 * list editor and scaled background colours. The widgets draw at once and report a click or change
 * to the caller, while the list editor leaves the data itself to its callbacks. The colour helpers
 * count their pushes in an ImGuiStyleScope, whose pop has to be called explicitly because it has
 * no destructor.
 */
#include "Tarn/Studio/Widgets/ShellWidgets.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr std::size_t kScratchSize = 512;
} // namespace

void ImGuiStyleScope::pop() {
    // The counts return to zero after popping, so a second pop does nothing and the scope can be
    // used again.
    if (styleVarCount != 0) ImGui::PopStyleVar(styleVarCount);
    styleVarCount = 0;
    if (styleColorCount != 0) ImGui::PopStyleColor(styleColorCount);
    styleColorCount = 0;
}

const char* FormatWidgetId(const char* textKey, const char* idKey, const char* prefix, int index) {
    char* buffer = NextScratchBuffer();
    std::size_t used = 0;
    auto append = [&](const char* text) {
        if (text == nullptr) return;
        // One byte stays reserved for the terminator: with 500 bytes used, a 20 byte text is cut
        // to 11.
        const std::size_t room = kScratchSize - 1 - used;
        const std::size_t length = std::min(std::strlen(text), room);
        std::memcpy(buffer + used, text, length);
        used += length;
    };
    append(prefix);
    append(Localize(textKey));
    // A text of "Save" with id key "save" and index 2 gives "Save###save2"; with no prefix and no
    // text it gives "##save2".
    append(used == 0 ? "##" : "###");
    append(idKey != nullptr ? idKey : textKey);
    if (index >= 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", index);
        append(digits);
    }
    buffer[used] = '\0';
    return buffer;
}

std::vector<std::string_view> HelpMarkerLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        // "a\n\nb\n" yields "a", "" and "b". The views point into text, which has to outlive them.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void HelpMarker(const char* text) {
    ImGui::TextDisabled("%s", kIconHelp);
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    for (std::string_view line : HelpMarkerLines(text != nullptr ? text : "")) {
        ImGui::Dummy(ImVec2(4.0f, 0.0f));
        ImGui::SameLine();
        // A view is not null-terminated, so the end is passed explicitly.
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
        ImGui::SameLine();
        ImGui::Dummy(ImVec2(4.0f, 0.0f));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool LabeledButtonRow(const char* label, const std::string& text) {
    // The button's own label is the same glyph in each row, so the scope of label keeps the rows'
    // IDs apart.
    ImGui::PushID(label);
    const float side = ImGui::GetFrameHeight();
    const bool clicked = ImGui::Button(kIconEdit, ImVec2(side, side));
    // SameLine reads the spacing when it is called; zero width here makes the box touch the
    // button, and later gaps stay normal.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::SameLine();
    ImGui::PopStyleVar();
    ImVec4 textColor = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    textColor.w *= 0.5f;
    const ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_FrameBg);
    // An item width of 200 with a side of 23 leaves 177; a narrower item never falls below 1.
    const float width = std::max(1.0f, ImGui::CalcItemWidth() - side);
    ImGuiEx::TextBox(text.c_str(), &background, &textColor, ImVec2(width, side));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::PopID();
    return clicked;
}

bool InputDouble3(const char* label, double values[3]) {
    return ImGuiEx::DragDouble3(label, values, 0.1f, 0.0f, 0.0f, "%.3f", 0);
}

bool RenderArrayEditor(const char* label, int count, const ArrayEditorCallbacks& callbacks) {
    bool changed = false;
    int removeAt = -1;
    int moveFrom = -1;
    int moveTo = -1;
    ImGui::PushID(label);
    ImGui::TextUnformatted(label);
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        ImGui::Button("=");
        if (ImGui::BeginDragDropSource()) {
            // ImGui copies the payload, so passing the address of the loop variable is fine.
            ImGui::SetDragDropPayload("array.editor.row", &i, sizeof i);
            ImGui::Text("#%d", i);
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("array.editor.row")) {
                moveFrom = *static_cast<const int*>(payload->Data);
                moveTo = i;
            }
            ImGui::EndDragDropTarget();
        }
        ImGui::SameLine();
        // The group makes an entry's fields one item, so the remove button lands beside all of
        // them.
        ImGui::BeginGroup();
        if (callbacks.row) changed |= callbacks.row(i);
        ImGui::EndGroup();
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) removeAt = i;
        ImGui::PopID();
    }
    if (ImGui::Button("+") && callbacks.append) changed |= callbacks.append();
    ImGui::PopID();
    // Remove wins over move, and a row dropped on itself is ignored. Dropping row 0 on row 2 calls
    // move(0, 2, 0).
    if (removeAt >= 0 && callbacks.remove) {
        changed |= callbacks.remove(removeAt);
    } else if (moveFrom >= 0 && moveFrom != moveTo && callbacks.move) {
        changed |= callbacks.move(moveFrom, moveTo, 0);
    }
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI

namespace ImGuiEx {

namespace {
Tarn::Studio::IntegrationUI::ImGuiStyleScope&
PushAlpha(Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, ImGuiCol colour, float factor) {
    // Reads the colour currently in effect, so nested calls multiply: a factor of 0.5 applied
    // twice leaves a quarter of the alpha.
    ImVec4 value = ImGui::GetStyleColorVec4(colour);
    value.w = std::clamp(value.w * factor, 0.0f, 1.0f);
    ImGui::PushStyleColor(colour, value);
    ++scope.styleColorCount;
    return scope;
}
} // namespace

Tarn::Studio::IntegrationUI::ImGuiStyleScope&
PushFrameBgAlpha(Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor) {
    return PushAlpha(scope, ImGuiCol_FrameBg, factor);
}

Tarn::Studio::IntegrationUI::ImGuiStyleScope&
PushWindowBgAlpha(Tarn::Studio::IntegrationUI::ImGuiStyleScope& scope, float factor) {
    return PushAlpha(scope, ImGuiCol_WindowBg, factor);
}

} // namespace ImGuiEx
