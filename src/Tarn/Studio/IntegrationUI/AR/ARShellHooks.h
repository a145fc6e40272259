#pragma once

#include <functional>

namespace Tarn::Studio::IntegrationUI {

/**
 * What the AR expansion asks of the editor's shell: the main window's shortcuts and the POI
 * atlas box live in libraries the expansion does not link. Start-up fills the calls; without
 * them the expansion binds no key and shows no Tools > AR menu, so it can be used (and tested)
 * alone.
 */
struct ARShellHooks {
    /// Binds a key of the main window (pressed) to an action, under a label for the shortcut
    /// list.
    std::function<void(const char* key, std::function<void()> action, const char* label)>
            bindShortcut;
    /// Opens the POI atlas box (Tools > AR > "Generate POI Atlas").
    std::function<void()> openPOIAtlasGenerator;

    static ARShellHooks& Get() {
        static ARShellHooks hooks;
        return hooks;
    }
};

} // namespace Tarn::Studio::IntegrationUI
