/*
 * Drives a searchable combo over coordinate reference systems. Each frame update reacts to the
 * popup's event, rebuilds the candidates through refresh when needed and applies the arrow keys
 * through move; renderList then draws those candidates and reports a click. The highlight is kept
 * both as a pointer and as a row index, so the pointer can find its row again after a rebuild has
 * shifted the positions. A null candidate stands for the none row.
 */
#include "Tarn/Studio/IntegrationUI/FinderContextRenderUI.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/NextScratchBuffer.h"
#include "Tarn/Studio/ImGuiEx.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace Tarn::Studio::IntegrationUI::Impl {

namespace {

// The casts to unsigned char are needed because tolower is undefined for negative values, which
// bytes of non-ASCII labels can have where char is signed.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

} // namespace

using Finder = FinderContextRenderUI<const Coord::CRS>;

// Each state has its own heap allocation and is never erased from the map, so returned references
// stay valid as more ids are added.
Finder& Finder::Get(unsigned id) {
    static std::unordered_map<unsigned, std::unique_ptr<Finder>> finders;
    std::unique_ptr<Finder>& slot = finders[id];
    if (!slot) slot = std::make_unique<Finder>();
    return *slot;
}

void Finder::refresh() {
    const std::string_view query = popup != nullptr ? std::string_view(popup->text) : std::string_view();
    // A query equal to the highlighted entry's label (the arrows write it) lists everything.
    const bool showAll = highlight != nullptr && query == highlight->label;
    candidates.clear();
    // The none row is offered while nothing is typed.
    if (allowNone && (query.empty() || showAll)) candidates.push_back(nullptr);
    auto consider = [&](const CRS* crs) {
        if (crs == nullptr) return;
        if (filter && !filter(current, crs)) return;
        if (!showAll && !ContainsIgnoringCase(crs->label, query)) return;
        candidates.push_back(crs);
    };
    for (const CRS* crs : Coord::CRSRegistry::all()) consider(crs);
    for (const CRS* crs : Coord::CRSRegistry::userList()) consider(crs);
    // The search includes null, so a null highlight lands on the none row when that row is
    // offered.
    auto it = std::find(candidates.begin(), candidates.end(), highlight);
    if (it != candidates.end()) {
        highlightIndex = int(it - candidates.begin());
    } else {
        highlightIndex = candidates.empty() ? -1 : 0;
        highlight = candidates.empty() ? nullptr : candidates.front();
    }
}

void Finder::close() {
    popup = nullptr;
    candidates.clear();
    highlightIndex = -1;
    highlightChanged = false;
    scrollRequest = false;
}

void Finder::move(int delta) {
    if (delta == 0 || candidates.empty()) return;
    const int last = int(candidates.size()) - 1;
    // With five candidates, moving by 3 from row 4 stays on row 4 and sets no flags. From -1, a
    // step of one in either direction lands on row 0.
    const int index = std::clamp(highlightIndex + delta, 0, last);
    if (index == highlightIndex) return;
    highlightIndex = index;
    highlight = candidates[std::size_t(index)];
    highlightChanged = true;
    scrollRequest = true;
}

const char* Finder::text(const CRS* crs) const {
    return crs != nullptr ? crs->label.c_str() : noneText.c_str();
}

bool Finder::separates(const CRS* previous, const CRS* next) const {
    return previous != nullptr && next != nullptr && previous->priority != next->priority;
}

// Unlike move, this leaves highlightChanged alone, so the typed text is not overwritten. An entry
// that is not a candidate gives index -1, and Enter then picks nothing.
void Finder::setHighlight(const CRS* crs) {
    highlight = crs;
    auto it = std::find(candidates.begin(), candidates.end(), crs);
    highlightIndex = it != candidates.end() ? int(it - candidates.begin()) : -1;
    scrollRequest = true;
}

bool Finder::update(const CRS** picked) {
    if (popup == nullptr) return false;
    bool done = false;
    if (popup->event == ImGuiEx::ComboOpened) {
        rememberedFilter.clear();
        popup->text.clear();
        highlight = current;
        refresh();
        // The rebuild may have moved the highlight to the first row if the current entry was
        // filtered out; this puts it back on the current entry.
        setHighlight(current);
        popup->hint = text(current);
    } else if (popup->event == ImGuiEx::ComboEdited) {
        refresh();
        if (popup->text.empty() && current != nullptr) setHighlight(current);
    } else if (candidates.empty()) {
        refresh();
    }
    // Acceptance comes before the arrow movement, so navigation arriving in the same frame cannot
    // change what is picked.
    if (popup->event == ImGuiEx::ComboAccepted) {
        if (highlightIndex >= 0 && highlightIndex < int(candidates.size())) {
            *picked = candidates[std::size_t(highlightIndex)];
            done = true;
        }
        rememberedFilter = popup->text;
    }
    move(popup->navigation);
    // Writing the label into the text field makes the query equal the highlight's label, so a
    // later refresh lists everything instead of narrowing to that one entry.
    if (highlightChanged) {
        popup->text = highlight != nullptr ? highlight->label : std::string();
        highlightChanged = false;
    }
    return done;
}

bool Finder::renderList(const CRS** picked) {
    bool clicked = false;
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const CRS* crs = candidates[i];
        if (i > 0 && separates(candidates[i - 1], crs)) {
            ImGuiEx::ColorStrip(ImGui::GetColorU32(ImVec4(1, 1, 1, 0.2f)), 1.0f,
                                -8.0f);
        }
        // The entry's address serves as the id, so rows with identical labels remain separate
        // widgets.
        ImGui::PushID(crs);
        char* row = NextScratchBuffer();
        std::snprintf(row, 512, "%s ", text(crs));
        const bool dimmed = isDimmed(crs);
        if (dimmed) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
        if (ImGuiEx::SelectableRow(row, int(i) == highlightIndex)) {
            *picked = crs;
            clicked = true;
        }
        if (dimmed) ImGui::PopStyleColor();
        if (int(i) == highlightIndex &&
            (scrollRequest || ImGui::IsWindowAppearing())) {
            ImGui::SetScrollHereY(0.5f);
        }
        ImGui::PopID();
    }
    // Cleared once per draw, so the list scrolls to the highlight on request and the user can
    // scroll freely afterwards.
    scrollRequest = false;
    return clicked;
}

} // namespace Tarn::Studio::IntegrationUI::Impl
