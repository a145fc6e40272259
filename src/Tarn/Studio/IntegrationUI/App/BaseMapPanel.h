#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The project inspector's base-map section (EditableProject::BaseMapPanel): the source of the
 * global context's tile map, chosen from the registered sources (the built-in styles registered
 * on first use), and its opacity. False when no source can be selected (the inspector stops).
 */
bool RenderBaseMapPanel();

} // namespace Tarn::Studio::IntegrationUI
