#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The "Mode - Stamp Panel" panel, shown in place of the inspector in the panel-stamping mode:
 * which layer a click places the info panel in, or, when no layer of the current stage takes
 * one, that clicks place nothing and what to add.
 */
void RenderPanelStampPanel();

} // namespace Tarn::Studio::IntegrationUI
