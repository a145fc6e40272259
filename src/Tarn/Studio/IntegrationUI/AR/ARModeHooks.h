#pragma once

#include <functional>

namespace Tarn::Studio::IntegrationUI {

/**
 * What the AR expansion asks of its two plan modes (path finding and panel stamping): their
 * handlers and panels live in a library the expansion does not link. Start-up fills the calls;
 * without them the modes can be switched on but nothing reacts in the views and no panel is
 * drawn, so the expansion can be used (and tested) alone.
 */
struct ARModeHooks {
    /// Puts the modes' handlers under the main scene's root and the AR links into the link mode
    /// (the first call only).
    std::function<void()> setUp;
    /// Draws the panel of `mode` when it is one of the AR modes; false when nothing was drawn.
    std::function<bool(int mode)> renderPanel;

    static ARModeHooks& Get() {
        static ARModeHooks hooks;
        return hooks;
    }
};

} // namespace Tarn::Studio::IntegrationUI
