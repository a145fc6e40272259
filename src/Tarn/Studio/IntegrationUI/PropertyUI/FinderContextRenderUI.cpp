/*
 * Drives a finder from a filtered combo, with one call of Pick per frame. While the combo is open,
 * Pick copies the request into the finder, updateFilter turns the combo's events into refreshes,
 * acceptance and highlight moves, and renderList draws the result and reports clicks. While it is
 * closed, the preview is drawn instead. Finder state lives between frames in a table keyed by
 * ImGui id, unless the request brings its own finder.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContextRenderUI.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdio>
#include <unordered_map>

namespace Tarn::Studio::IntegrationUI {

namespace {

const ImVec4 kFlaggedColor(1.0f, 1.0f, 0.0f, 1.0f);
const ImVec4 kMissingColor(1.0f, 0.0f, 0.0f, 1.0f);

std::unordered_map<unsigned, std::unique_ptr<FinderContextBase>>& States() {
    // Allocated once and not deleted, so the states are not destroyed during static destruction at
    // exit.
    static auto* states = new std::unordered_map<unsigned, std::unique_ptr<FinderContextBase>>();
    return *states;
}

Project* EditedProject() { return DocumentContext::Instance().GetCurrentProject(); }

} // namespace

FinderContextBase* FinderStateTable::Find(unsigned id) {
    auto it = States().find(id);
    return it != States().end() ? it->second.get() : nullptr;
}

FinderContextBase* FinderStateTable::Store(unsigned id, std::unique_ptr<FinderContextBase> state) {
    std::unique_ptr<FinderContextBase>& slot = States()[id];
    slot = std::move(state);
    return slot.get();
}

namespace Impl {

template <class T> FinderContextRenderUI<T>& FinderContextRenderUI<T>::ForId(unsigned id) {
    // The cast yields null both for an unused id and for a state of the other entry type; either
    // way a new state takes the slot, destroying the old one.
    if (auto* found = dynamic_cast<FinderContextRenderUI*>(FinderStateTable::Find(id)))
        return *found;
    return *static_cast<FinderContextRenderUI*>(
            FinderStateTable::Store(id, std::make_unique<FinderContextRenderUI>()));
}

template <class T> void FinderContextRenderUI<T>::reset() {
    FinderContext<T>::reset();
    this->comboState = nullptr;
    mRefreshedText.clear();
}

template <class T> bool FinderContextRenderUI<T>::updateFilter(T** accepted) {
    ImGuiEx::FilteredComboState* combo = this->comboState;
    if (combo == nullptr) return false;
    if (combo->event == ImGuiEx::ComboOpened) {
        // Points at the combo's own text and must be set before setContext, which may refresh with
        // it.
        this->filterText = &combo->text;
        this->acceptedText.clear();
        // Set before the refresh, which then finds its index and keeps it if it is still listed.
        if (this->committed != nullptr) this->highlighted = this->committed;
        this->setContext(EditedProject());
        // Without a project there is no change to notice: the first list is built here.
        if (!this->refreshed && this->list.empty()) this->refresh();
        combo->hint =
                this->committed != nullptr ? this->displayName(this->committed) : this->noneText;
    } else {
        this->setContext(EditedProject());
    }
    // While the field has keyboard focus it keeps its own edit buffer and hands it back over
    // the echoed text, which the combo reports as an edit: an edit that repeats the text of
    // the last refresh is none.
    if (combo->event == ImGuiEx::ComboEdited && combo->text != mRefreshedText) {
        // setContext may already have rebuilt the list with the new text this frame.
        if (!this->refreshed) this->refresh();
        if (combo->text.empty() && this->committed != nullptr) this->highlight(this->committed);
    }
    if (this->refreshed) mRefreshedText = this->filterString();
    bool done = false;
    // The index is tested rather than the pointer, because the none entry is highlighted as null
    // at index 0.
    if (combo->event == ImGuiEx::ComboAccepted && this->highlightedIndex >= 0) {
        *accepted = this->highlighted;
        done = true;
        this->acceptedText = combo->text;
    }
    // Runs after acceptance, so Enter takes the entry that was highlighted before this frame's
    // arrows.
    this->move(combo->navigation, true);
    // The echo follows the arrows only: an echo the field picks up as its buffer when it takes
    // the keyboard focus would become a filter nobody typed.
    if (this->echoHighlight && combo->navigation != 0) {
        combo->text = this->displayName(this->highlighted);
    }
    return done;
}

template <class T> bool FinderContextRenderUI<T>::renderList(T** clicked) {
    ImGuiEx::FilteredComboState* combo = this->comboState;
    const bool navigated = combo != nullptr && combo->navigation != 0;
    // Scrolling only when the highlight may have moved leaves the user free to scroll the list in
    // other frames.
    const bool scroll = navigated || this->refreshed || ImGui::IsWindowAppearing();
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    bool done = false;
    for (std::size_t i = 0; i < this->list.size(); ++i) {
        T* entry = this->list[i];
        if (i > 0 && this->startsNewGroup(this->list[i - 1], entry)) {
            ImGuiEx::ColorStrip(ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 0.2f)), 1.0f, -8.0f);
        }
        // The entry's address keeps rows with equal names from sharing an ImGui id.
        ImGui::PushID(static_cast<const void*>(entry));
        const bool none = this->isNoneEntry(entry);
        const bool flagged = this->isFlagged(entry);
        char* row = NextScratchBuffer();
        // Row text beyond 511 bytes is cut off.
        std::snprintf(row, 512, "%s %s", none ? this->noneText.c_str() : this->displayName(entry),
                      flagged ? kIconWarning : "");
        const bool colored = none || flagged;
        if (colored) ImGui::PushStyleColor(ImGuiCol_Text, none ? disabled : kFlaggedColor);
        const bool selected = int(i) == this->highlightedIndex;
        const bool hit = ImGuiEx::SelectableRow(row, selected);
        if (hit) {
            *clicked = entry;
            done = true;
        }
        if (colored) ImGui::PopStyleColor();
        // Has to follow the row, since it scrolls to the current cursor position; 0.5 centres it.
        if (selected && scroll) ImGui::SetScrollHereY(0.5f);
        ImGui::PopID();
    }
    return done;
}

template <class T> void FinderContextRenderUI<T>::renderPreview() {
    T* value = this->committed;
    const char* text = this->noneText.c_str();
    if (value != nullptr) {
        char* buffer = NextScratchBuffer();
        std::snprintf(buffer, 512, "%s %s", this->displayName(value),
                      this->isFlagged(value) ? kIconWarning : "");
        text = buffer;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec4 color = style.Colors[ImGuiCol_Text];
    // A hidden object with an issue shows as missing, because this test comes first.
    if (this->isMissing(value)) color = kMissingColor;
    else if (this->isFlagged(value)) color = kFlaggedColor;
    else if (value == nullptr && this->isNoneEntry(value))
        color = style.Colors[ImGuiCol_TextDisabled];
    ImGuiEx::TextBox(text, nullptr, &color);
}

template <class T> bool FinderContextRenderUI<T>::Pick(const Request& request, T** picked) {
    const char* label = request.label;
    if (label == nullptr) {
        ImGui::SetNextItemWidth(-FLT_MIN);
        label = "";
    }
    // Taken before the combo begins, so the id comes from the caller's ID stack whether or not the
    // list is open. Unlabelled pickers share the empty label and need their own ID scopes to keep
    // separate states.
    const ImGuiID id = ImGui::GetID(label);
    ImGuiEx::FilteredComboState* combo = ImGuiEx::BeginFilteredCombo(label, nullptr);
    FinderContextRenderUI& finder = request.finder != nullptr ? *request.finder : ForId(id);
    finder.committed = request.committed;
    finder.noneText = request.noneText != nullptr ? request.noneText : "";
    T* value = nullptr;
    bool done = false;
    if (combo != nullptr) {
        finder.wasOpen = true;
        finder.comboState = combo;
        finder.predicate = request.predicate;
        finder.allowNone = request.allowNone;
        finder.type = request.type;
        finder.source = request.source;
        finder.sourceCount = request.sourceCount;
        done = finder.updateFilter(&value);
        // After Enter the rows are not drawn in this frame, so a click cannot replace the accepted
        // entry.
        if (!done && finder.renderList(&value)) {
            done = true;
            ImGui::CloseCurrentPopup();
        }
        ImGuiEx::EndFilteredCombo();
        finder.comboState = nullptr;
        // The candidates given for this frame are not kept.
        finder.source = nullptr;
        finder.sourceCount = 0;
    } else {
        finder.allowNone = request.allowNone;
        if (!request.whileClosed || !request.whileClosed()) {
            ImGuiEx::BeginOverlay();
            finder.renderPreview();
            ImGuiEx::EndOverlay();
        }
        // wasOpen limits the reset to the first closed frame. The reset also drops filterText,
        // which pointed into the combo's state.
        if (finder.wasOpen) {
            finder.wasOpen = false;
            finder.reset();
        }
    }
    // *picked stays untouched when nothing was picked. A picked none entry is null, so callers
    // must go by the return value.
    if (done) *picked = value;
    return done;
}

template class FinderContextRenderUI<Identifiable>;
template class FinderContextRenderUI<const Coord::CRS>;

} // namespace Impl
} // namespace Tarn::Studio::IntegrationUI
