#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ImGuiEx {
struct FilteredComboState;
}
namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI::Impl {

template <class T> class FinderContextRenderUI;

/**
 * The state of one filtered combo over the coordinate reference systems, one per combo id
 * (`Get`): the candidates matching the popup's filter text, the highlighted entry, and what the
 * combo hands it each frame. The candidates are the catalog's entries (user entries last) that
 * the combo's filter accepts and whose label contains the filter text (ASCII case ignored),
 * after a none entry when the combo allows none and no text is typed. Main thread only.
 */
template <>
class FinderContextRenderUI<const Coord::CRS> {
public:
    using CRS = Coord::CRS;
    using Filter = std::function<bool(const CRS* current, const CRS* candidate)>;

    /// The state of a combo id, created on first use; lives until the process ends.
    static FinderContextRenderUI& Get(unsigned id);

    /// Rebuilds the candidates from the catalog and the filter text; keeps the highlight when
    /// it is still a candidate, else highlights the first.
    void refresh();
    /// Forgets the popup and the candidates.
    void close();
    /// Moves the highlight by delta rows (clamped); sets the changed and scroll flags.
    void move(int delta);
    /// The label of an entry; the none text for null.
    const char* text(const CRS* crs) const;
    /// The none row is drawn dimmed when none is allowed.
    bool isDimmed(const CRS* crs) const { return crs == nullptr && allowNone; }
    /// A separator between two entries of different priorities.
    bool separates(const CRS* previous, const CRS* next) const;

    /// The per-frame popup step (open, filter edits, Enter, arrows); true with *picked set
    /// when Enter picked the highlighted entry.
    bool update(const CRS** picked);
    /// Draws the candidate rows; true with *picked set when a row was clicked.
    bool renderList(const CRS** picked);

    bool active = false;
    ImGuiEx::FilteredComboState* popup = nullptr; // valid only while drawing the open popup
    Filter filter;
    bool allowNone = false;
    const CRS* current = nullptr;
    std::string noneText;
    const CRS* highlight = nullptr;
    int highlightIndex = -1;
    std::vector<const CRS*> candidates;
    bool highlightChanged = false;
    bool scrollRequest = false;
    std::string rememberedFilter;

private:
    void setHighlight(const CRS* crs);
};

} // namespace Tarn::Studio::IntegrationUI::Impl
