#pragma once

#include <cstdint>
#include <string>
#include <typeindex>

namespace ImGuiEx {
struct FilteredComboState;
}

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * What every finder keeps regardless of its entry type: the options a picker sets, the type an
 * object finder lists, the text the list is filtered by, the project it reads and whether it was
 * refreshed since. The list operations are virtual; the base does nothing in them. Main thread.
 */
class FinderContextBase {
public:
    virtual ~FinderContextBase() = default;

    /// Binds the finder to a project; refreshes when the project or its version counter of the
    /// listed type changed.
    virtual void setContext(Project* project) { (void)project; }
    /// Rebuilds the list from the candidates.
    virtual void collect() {}
    /// collect, sort and keep or choose the highlight.
    virtual void refresh() {}
    /// Forgets everything a picker set and the list.
    virtual void reset() {}
    /// Moves the highlight by step entries, wrapping around the list or stopping at its ends.
    virtual void move(int step, bool wrap) { (void)step, (void)wrap; }

    /// The filter text, or empty when none is set.
    const std::string& filterString() const {
        static const std::string kEmpty;
        return filterText != nullptr ? *filterText : kEmpty;
    }

    /// The list may start with a none entry (set by the picker every frame).
    bool allowNone = true;
    bool sortOnRefresh = true;
    /// `refresh` highlights the first real entry when nothing is highlighted.
    bool highlightFirst = true;
    /// An arrow step writes the highlighted entry's name into the combo's text.
    bool echoHighlight = true;
    /// The highlighted entry's position in the list; -1 for none.
    int highlightedIndex = -1;
    /// The document type an object finder lists; void lists nothing.
    std::type_index type = typeid(void);
    /// The text the list is filtered by (the open combo's text); not owned.
    const std::string* filterText = nullptr;
    std::string acceptedText;
    Project* context = nullptr;
    std::uint32_t typeVersion = 0;
    bool refreshed = false;
    bool wasOpen = false;
    std::string noneText = "-";
    /// The open filtered combo's state; valid only while the picker draws it.
    ImGuiEx::FilteredComboState* comboState = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI
