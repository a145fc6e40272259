/*
 * Flattens the shortcut table into rows of key labels with one localized action, and draws them as
 * a two-column table under a filter field. The rows are built once, in the constructor, so
 * shortcuts registered while the box is open are not in its list. Each render draws the filter
 * field, then collects the indices of the passing rows, then draws the table from those indices;
 * they stay valid because mRows is not changed after construction.
 */
#include "Tarn/Studio/IntegrationUI/Shell/PopupKeyboardShortcuts.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/FilterField.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace Tarn::Studio::IntegrationUI {

std::vector<PopupKeyboardShortcuts::Row>
PopupKeyboardShortcuts::Rows(const ShortcutManager& shortcuts) {
    std::vector<Row> rows;
    const auto& entries = shortcuts.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& description = entries[i].description;
        // Entries without a description or a label give no row. The index is the entry's position
        // in entries(), so it must keep counting over the skipped ones for GetLabel to match.
        if (description.empty()) continue;
        const char* label = shortcuts.GetLabel(static_cast<int>(i));
        if (label == nullptr || *label == '\0') continue;
        // Rows are merged by the localized text, so two descriptions that translate alike share a
        // row too.
        const std::string action = Localize(description.c_str());
        // Keys of one action (Delete and Backspace) share its row; a key registered again for
        // it shows once.
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.action == action; });
        if (row == rows.end()) {
            // The key is stored as a std::string copy, so the duplicate test below compares
            // characters, not pointers.
            rows.push_back({{label}, action});
        } else if (std::find(row->keys.begin(), row->keys.end(), label) == row->keys.end()) {
            row->keys.emplace_back(label);
        }
    }
    return rows;
}

std::string PopupKeyboardShortcuts::Row::keysText() const {
    std::string text;
    for (const std::string& key : keys) {
        // Empty text marks the first key; this works because Rows() stores no empty label.
        if (!text.empty()) text += ", ";
        text += key;
    }
    return text;
}

PopupKeyboardShortcuts::PopupKeyboardShortcuts(const ShortcutManager& shortcuts)
    : mRows(Rows(shortcuts)), mFilter(std::make_unique<ImGuiTextFilter>()) {}

// Defined here, where imgui.h makes ImGuiTextFilter complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
PopupKeyboardShortcuts::~PopupKeyboardShortcuts() = default;

const char* PopupKeyboardShortcuts::title() { return Localize("Keyboard Shortcuts"); }

const char* PopupKeyboardShortcuts::icon() { return kIconKeyboard; }

void PopupKeyboardShortcuts::onRender() {
    // The field takes the keys at once: the author opened the list to look something up.
    if (mFocusFilter) {
        // The focus goes to the next widget submitted, so this has to come before the filter
        // field.
        ImGui::SetKeyboardFocusHere();
        mFocusFilter = false;
    }
    DrawFilterField(*mFilter, 0.0f);
    mShown.clear();
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        // Keys and action as one text, so that a term excluding a word ("-mode") excludes the
        // row whichever part holds it.
        const std::string text = mRows[i].keysText() + "  " + mRows[i].action;
        if (mFilter->PassFilter(text.c_str())) mShown.push_back(i);
    }
    const float keysWidth = ImGui::GetFontSize() * 11.0f;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("##shortcuts", 2, flags,
                          ImVec2(-FLT_MIN, ImGui::GetFontSize() * 26.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn(Localize("Keys"), ImGuiTableColumnFlags_WidthFixed, keysWidth);
        ImGui::TableSetupColumn(Localize("Action"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (std::size_t index : mShown) {
            const Row& row = mRows[index];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            for (std::size_t k = 0; k < row.keys.size(); ++k) {
                if (k > 0) ImGui::SameLine();
                ImGuiEx::TextBox(row.keys[k].c_str(), ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
            }
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(row.action.c_str());
        }
        if (mShown.empty()) {
            // The message goes into the Action column; the first TableNextColumn leaves the Keys
            // cell empty.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", Localize("No shortcut matches the filter."));
        }
        // EndTable may only be called when BeginTable returned true.
        ImGui::EndTable();
    }
}

void OpenKeyboardShortcuts() {
    OpenConfirmBox<PopupKeyboardShortcuts>(ConfirmBoxDelegatorBase::NoCancelButton |
                                                   ConfirmBoxDelegatorBase::Wide,
                                           nullptr, ShortcutManager::Main());
}

} // namespace Tarn::Studio::IntegrationUI
