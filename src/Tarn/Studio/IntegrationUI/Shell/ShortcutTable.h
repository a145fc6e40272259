#pragma once

#include <functional>

namespace Tarn::Studio::IntegrationUI {

/**
 * Steps of the shortcut table whose owners (the plan view and the link mode's handler) are
 * installed by the start-up: each runs when set, and the shortcut does nothing else without it.
 */
struct ShortcutHooks {
    /// ENTER: finishes the plan drawing in progress.
    std::function<void()> commitPlanDrawing;
    /// ESCAPE in modes 1-6: cancels the plan drawing in progress.
    std::function<void()> cancelPlanDrawing;
    /// ESCAPE in Link mode: returns the link handler to idle (before the mode goes back to 0).
    std::function<void()> resetLinkHandler;
    /// MOD+/ (false) and ALT+/ (true): shows only the selected item, or every item but it.
    std::function<void(bool showSelected)> showOnlySelectedItem;
    /// SHIFT+N: turns the top views north-up.
    std::function<void()> northUp;

    static ShortcutHooks& Get();
};

/// Registers the editor's 63 keyboard shortcuts on the main shortcut manager, in table order,
/// each firing once when its key goes down. Called once at start-up.
void InitializeShortcuts();

/// The Escape action by interaction mode.
void CancelCurrentAction();

} // namespace Tarn::Studio::IntegrationUI
