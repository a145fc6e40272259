#pragma once

namespace Tarn::Studio::IntegrationUI {

/// Posts the request "focus" with the first selected object when it can be focused; with no
/// selection, with the current layer, else the current stage. The shortcut "F" and the graph
/// node inspector ask for it.
void RequestFocusOnSelection();

} // namespace Tarn::Studio::IntegrationUI
