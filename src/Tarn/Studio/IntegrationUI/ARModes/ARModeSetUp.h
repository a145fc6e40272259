#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * Puts the path-finding and panel-stamping handlers under the main scene's root (the scene owns
 * them), each on while its mode is current and Space is not held, and adds the AR link visitor
 * to the active link mode. Only the first call with an engine and a main scene makes the
 * handlers.
 */
void SetUpARModes();

/// The Path Finder panel while path finding is on (with a current project that has an AR
/// appendix), the Stamp Panel panel while panel stamping is on; false when nothing was drawn.
bool RenderARModePanel(int mode);

} // namespace Tarn::Studio::IntegrationUI
