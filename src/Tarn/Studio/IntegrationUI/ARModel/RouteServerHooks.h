#pragma once

#include <functional>

#include "Tarn/Route/RouteRemoteClient.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * How the route preview reaches a remote route service: the program's HTTP client and the
 * workers it runs on live in a tier above the AR library. Start-up fills the calls; each has a
 * harmless default (no request leaves the editor), so the preview can be used (and tested)
 * without them.
 */
struct RouteServerHooks {
    /// Carries one request to the service and waits for the reply (called on a worker).
    Route::RouteTransport transport = [](const Route::RoutePost&) { return Route::RouteReply{}; };
    /// Runs a job off the frame; false, and the job is dropped unrun, when it cannot run (the
    /// program is ending, or no workers were handed in).
    std::function<bool(std::function<void()>)> runInBackground = [](std::function<void()>) {
        return false;
    };

    static RouteServerHooks& Get() {
        static RouteServerHooks hooks;
        return hooks;
    }
};

} // namespace Tarn::Studio::IntegrationUI
