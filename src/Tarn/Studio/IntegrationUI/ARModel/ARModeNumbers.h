#pragma once

namespace Tarn::Studio::IntegrationUI {

/// The interaction mode of path finding: taps set the route preview's endpoints.
inline constexpr int kModePathFinding = 100;
/// The interaction mode of panel stamping: clicks place info panels where models may go.
inline constexpr int kModePanelStamping = 101;

} // namespace Tarn::Studio::IntegrationUI
