#pragma once

#include <cstdint>

namespace Tarn {
struct InputSnapshot;
}

namespace Tarn::Studio::IntegrationUI {

class RoutePreview;
struct RouteEndpoint;

/// A combo over the route clients: 0 "Local", 1 "Remote". True when a row was picked.
bool ClientTypeCombo(const char* label, std::int32_t* value);
/// A combo over the connection types: 0 "Any", 1 "Escalator Only", 2 "Elevator Only",
/// 3 "Stair Only". True when a row was picked.
bool ConnectionTypeCombo(const char* label, std::int32_t* value);

/**
 * One endpoint of the route: its stage and its position in a framed group, and beside it the
 * button that makes the endpoint the target of the next tap (coloured while it is).
 */
void RenderRouteEndpointRow(const char* label, RouteEndpoint& endpoint, RoutePreview& routing,
                            std::int32_t rowTarget);

/**
 * The "Path Finder" panel, shown in place of the inspector in the path-finding mode: client and
 * connection type, the remote address and tolerance (remote client only), the two endpoints and
 * "Find Path" (enabled with two live endpoints). A remote address whose host was not allowed yet
 * is shown with the choice to allow it before anything is sent. In the frame Space goes down the
 * tap target moves on (0, 1, 2, 0); otherwise Return asks for the route. `keys` is the main
 * window's key table of this frame (none: no keys).
 */
void RenderPathFinderPanel(RoutePreview& routing, const InputSnapshot* keys);
/// The panel with the main window's keys.
void RenderPathFinderPanel(RoutePreview& routing);

} // namespace Tarn::Studio::IntegrationUI
