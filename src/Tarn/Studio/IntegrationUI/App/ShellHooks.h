#pragma once

#include <functional>
#include <optional>
#include <string>

#include <math/vec3.h>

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
    /// Fires the shortcut registered under the text ("A", "MOD+S").
    std::function<void(const char*)> invokeShortcut = [](const char*) {};
    /// The display label of a registered shortcut ("Ctrl+S"); empty when there is none.
    std::function<std::string(const char*)> shortcutLabel = [](const char*) {
        return std::string();
    };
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
    /// The last vertex of the shape being drawn in Shape Drawing Mode, if it has one.
    std::function<std::optional<filament::math::double3>()> lastDrawnVertex = [] {
        return std::optional<filament::math::double3>();
    };
    /// A vertex typed for the shape being drawn, taken as a click there (on the first vertex
    /// it closes the shape); without a point the drawing is finished as Enter finishes it.
    /// Whether it was taken.
    std::function<bool(const std::optional<filament::math::double3>&)> typeDrawnVertex =
            [](const std::optional<filament::math::double3>&) { return false; };
};

ShellHooks& GetShellHooks();

class ExpansionBase;
/// Calls a hook of every enabled expansion, in registration order.
void ForEachEnabledExpansion(void (ExpansionBase::*hook)());

} // namespace Tarn::Studio::IntegrationUI
