#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <math/vec3.h>

namespace Tarn::Route {
class RouteLocalClient;
class RouteRemoteClient;
struct RouteResult;
} // namespace Tarn::Route

namespace Tarn::Studio::IntegrationUI {

class Project;
class Stage;

/// One end of a previewed route: a point in the coordinates of the stage's layers, and the stage
/// (not owned; used only while it is alive and valid). An endpoint is set when its stage is.
struct RouteEndpoint {
    filament::math::double3 position{0.0};
    Stage* stage = nullptr;

    bool operator==(const RouteEndpoint& other) const {
        return stage == other.stage && position == other.position;
    }
};

/// A run of route points on one stage (null: the route named no stage of the project); each
/// point's y is the stage's elevation.
struct RouteSegment {
    std::vector<filament::math::double3> points;
    Stage* stage = nullptr;
};

/**
 * The route preview of a project, owned by its AR appendix: two endpoints, the chosen route
 * client, the last route found split into per-stage segments, and the bookkeeping that decides
 * when the local route graph must be rebuilt from the document.
 *
 * The local graph holds one area per stage (named after the stage), the nodes, edges and joints
 * of the stages' Route layers, and the regions of the Shape layers the stage's path-finder
 * configuration names. It is rebuilt lazily: `refresh` only marks it dirty when the document or
 * a configuration changed, the next local request rebuilds it.
 *
 * A remote request never blocks the frame: `findPath` hands it to a worker and the reply is
 * taken up by a later `refresh`; the workers and the transport are the ones start-up hands in
 * (`RouteServerHooks`). Its address comes from the project file, so the first request
 * to a host waits until the user allowed that host (`pendingHost`, `allowHost`). Main thread only.
 */
class RoutePreview {
public:
    /// What the last remote request is doing.
    enum class RemoteState : std::uint8_t {
        Idle,            ///< none asked, or its answer was taken up
        AwaitingConsent, ///< the host of the address has not been allowed yet
        Running,         ///< on a worker; `refresh` takes up the reply
    };

    RoutePreview();
    ~RoutePreview();
    RoutePreview(const RoutePreview&) = delete;
    RoutePreview& operator=(const RoutePreview&) = delete;

    /**
     * Once per frame with the owning project (null when the appendix has none): a new project
     * resets the endpoints and the graph; a change of the stages, layers, shapes, nodes or edges,
     * or of a stage's path-finder configuration, marks the graph dirty. Takes up the reply of a
     * finished remote request.
     */
    void refresh(Project* owner);
    /// Rebuilds the local client's graph from `project`; nothing without one.
    void rebuildGraph();
    /**
     * Asks for the route from `from` to `to` and fills `segments`; true when a route with points
     * was found. A remote request answers false at once and fills `segments` when its reply
     * arrives (see `remoteState`). False without two live endpoint stages or for an unknown
     * client type.
     */
    bool findPath();

    /// The host of the remote address that waits for the user's consent ("" when none).
    const std::string& pendingHost() const { return mPendingHost; }
    /// Allows requests to the host for the rest of the session and sends a waiting request.
    void allowHost(const std::string& host);
    /// Drops a request that waits for consent.
    void refuseHost();
    RemoteState remoteState() const { return mRemoteState; }
    /// The host part of an http or https address ("" for any other address).
    static std::string HostOf(const std::string& url);
    /// Whether the host was allowed in this session.
    static bool IsHostAllowed(const std::string& host);

    Project* project = nullptr;
    RouteEndpoint from;
    RouteEndpoint to;
    std::vector<RouteSegment> segments;
    std::int32_t clientType = 0; ///< 0 local, 1 remote
    std::unique_ptr<Route::RouteLocalClient> localClient;
    std::unique_ptr<Route::RouteRemoteClient> remoteClient;
    std::int32_t pickTarget = 0; ///< which endpoint the next tap sets: 0 from, 1 to, 2 none
    std::uint32_t graphHash = 0;
    bool graphDirty = true;
    /// How many times the local graph was rebuilt.
    std::uint32_t graphBuilds = 0;

private:
    struct RemoteCall;
    bool fillSegments(const Route::RouteResult& result);
    void startRemote();

    RemoteState mRemoteState = RemoteState::Idle;
    std::string mPendingHost;
    std::shared_ptr<RemoteCall> mRemote; // the running request, shared with its worker
};

} // namespace Tarn::Studio::IntegrationUI
