#pragma once

#include <functional>
#include <string>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * What the frame layout and the editor frame call in the parts of the shell that live beside
 * them (menu bar, shortcut manager, interaction modes). Start-up fills them; each has a harmless
 * default, so the layout can be drawn (and tested) without those parts.
 */
struct ShellHooks {
    /// Draws the items of the main menu bar (inside the bar).
    std::function<void()> renderMenuBar = [] {};
    /// Whether an interaction mode may be entered now.
    std::function<bool(int)> isModeAllowed = [](int mode) {
        return mode == InteractionMode::Navigation || mode == InteractionMode::Link;
    };
    /// Reads the main shortcut table once per frame, after the widgets.
    std::function<void()> updateShortcuts = [] {};
    /// Sets the main window's mouse cursor slot (0 arrow; the UI's cursor numbers).
    std::function<void(int)> setCursor = [](int) {};
    /// Keeps the current layer suited to the interaction mode.
    std::function<void()> refreshCurrentLayerForMode = [] {};
};

ShellHooks& GetShellHooks();

class ExpansionBase;
/// Calls a hook of every enabled expansion, in registration order.
void ForEachEnabledExpansion(void (ExpansionBase::*hook)());
/// Calls the function with every enabled expansion, in registration order.
void ForEachEnabledExpansion(const std::function<void(ExpansionBase&)>& call);

} // namespace Tarn::Studio::IntegrationUI
