#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <memory>
#include <string>
#include <vector>

struct ImGuiTextFilter;

namespace Tarn::Studio {
class ShortcutManager;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * Help > Keyboard Shortcuts: every shortcut of the editor's shortcut table (and those the
 * expansions add) with what it does, as the keys are labelled in the menus (Ctrl+Shift+S), in a
 * list that a filter field above it searches (keys or action, any case). Keys of the same action
 * share a row. Confirm closes it.
 */
class PopupKeyboardShortcuts : public ConfirmBoxDelegatorBase {
public:
    struct Row {
        std::vector<std::string> keys; ///< as the menus label them: "Delete", "Backspace"
        std::string action;            ///< localized
        std::string keysText() const;  ///< "Delete, Backspace"
    };

    /// The rows of every described entry of the manager, in registration order.
    explicit PopupKeyboardShortcuts(const ShortcutManager& shortcuts);
    ~PopupKeyboardShortcuts() override;

    void onRender() override;
    const char* title() override;
    const char* icon() override;

    static std::vector<Row> Rows(const ShortcutManager& shortcuts);
    const std::vector<Row>& rows() const { return mRows; }
    /// The indices of the rows that pass the filter, as the last render drew them.
    const std::vector<std::size_t>& shownRows() const { return mShown; }
    ImGuiTextFilter& filter() { return *mFilter; }

private:
    std::vector<Row> mRows;
    std::vector<std::size_t> mShown;
    std::unique_ptr<ImGuiTextFilter> mFilter;
    bool mFocusFilter = true;
};

/// Opens Help > Keyboard Shortcuts over the main shortcut manager.
void OpenKeyboardShortcuts();

} // namespace Tarn::Studio::IntegrationUI
