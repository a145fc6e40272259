#pragma once

#include <span>

namespace Tarn::Studio::IntegrationUI {

/// A keyboard shortcut bound to a document edit: the shortcut string and the action it runs.
struct ShortcutAction {
    const char* shortcut;
    void (*action)();
};

/**
 * The editor's shortcut actions, which the shell's shortcut set-up registers:
 * "DELETE" and "BACKSPACE" remove the selected objects as one history entry; "," and "." make
 * the next and the previous fitting layer of the current stage current (wrapping around) and
 * clear the selection.
 */
std::span<const ShortcutAction> EditorShortcutActions();

} // namespace Tarn::Studio::IntegrationUI
