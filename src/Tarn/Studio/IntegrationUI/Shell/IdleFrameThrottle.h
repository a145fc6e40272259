#pragma once

namespace Tarn::Studio {
class Window;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * Installs the idle-frame throttle (SkipUnchangedFrame) on the main window's engine window,
 * reading the change stamps of the main screen's first four views and of the UI screen, and the
 * size of the selection, from the GlobalContext. Call after the screens exist.
 */
void InstallIdleFrameThrottle(Window& window);

} // namespace Tarn::Studio::IntegrationUI
