#pragma once

#include <memory>
#include <string>

#include "Tarn/Studio/IntegrationUI/PropertyUI/FinderContext.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The finder states of the pickers, one per combo id for both entry types; a state lives until
 * the process ends. Main thread only.
 */
class FinderStateTable {
public:
    /// The state of an id; null before its first use.
    static FinderContextBase* Find(unsigned id);
    /// Stores the state of an id (replacing one of another entry type) and returns it.
    static FinderContextBase* Store(unsigned id, std::unique_ptr<FinderContextBase> state);
};

namespace Impl {

/**
 * A finder drawn as the list of an open filtered combo (ImGuiEx::BeginFilteredCombo), with the
 * closed combo's preview. A picker drives it once per frame (`Pick` does the whole protocol):
 * while the combo is open it sets the committed value, predicate and options, calls
 * `updateFilter` (follows the combo's events: opened, edited, Enter, arrows) and `renderList`;
 * while it is closed `renderPreview` draws the committed value over the combo's frame, and the
 * first closed frame resets the finder, so every opening starts from a fresh list.
 */
template <class T> class FinderContextRenderUI : public FinderContext<T> {
public:
    using Predicate = typename FinderContext<T>::Predicate;

    /// The state of a combo id, created with the defaults on first use.
    static FinderContextRenderUI& ForId(unsigned id);

    void reset() override;

    /// One frame of the open combo's events; true with *accepted set when Enter took the
    /// highlighted entry (null for the none entry).
    bool updateFilter(T** accepted);
    /// The rows of the list; true with *clicked set when a row was clicked.
    bool renderList(T** clicked);
    /// The committed value (or the none text) over the closed combo's frame.
    void renderPreview();

    /// What one picker hands its finder each frame.
    struct Request {
        const char* label = nullptr; ///< null: no label, full width
        T* committed = nullptr;
        Predicate predicate;
        const char* noneText = "-";
        bool allowNone = true;
        /// The document type an object picker lists (void: none).
        std::type_index type = typeid(void);
        /// Candidates instead of gathering them (not owned; valid during the call).
        T* const* source = nullptr;
        std::size_t sourceCount = 0;
        /// The finder to use; null takes the one of the combo's id.
        FinderContextRenderUI* finder = nullptr;
        /// Runs right after the closed combo (its frame is the last item); when it answers
        /// true it has drawn the preview itself.
        std::function<bool()> whileClosed;
    };
    /// The picker protocol for one frame; true with *picked set in the frame a value was picked
    /// by Enter or a click.
    static bool Pick(const Request& request, T** picked);

private:
    /// The filter text of the last refresh, so that an edit event repeating it changes nothing.
    std::string mRefreshedText;
};

extern template class FinderContextRenderUI<Identifiable>;
extern template class FinderContextRenderUI<const Coord::CRS>;

} // namespace Impl
} // namespace Tarn::Studio::IntegrationUI
