#pragma once

#include "Tarn/Route/Router/EdgeCandidate.h"
#include "Tarn/Route/Router/Site.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RouteLib {

enum class ErrorCode : std::int32_t {
    Success = 0,
    StartEdgeNotFound = 1, ///< the start point has no candidate edge
    EndEdgeNotFound = 2,   ///< the end point has no candidate edge
    PathNotFound = 256,    ///< no path joins any start candidate to any end candidate
};

/// One point of a found path.
struct PathPoint {
    Router::Point3 pos;
    Router::Area* area = nullptr; ///< not owned
    std::string region;           ///< of a free point or its point on an edge; empty for vertices
    float stepLength = 0.0f;
    Router::Node* node = nullptr; ///< the vertex the point stands on; not owned
};

struct FoundPath {
    std::vector<PathPoint> points; ///< from start to end
    float distance = 0.0f;
};

/// The search service behind the local route client. It owns the site and answers one request at
/// a time: place the start, place the end, then search inside one area (findPaths) or across areas
/// (findPathsGlobal). The found paths stay until the next placement or search; the vertices a
/// request adds to the global graph are removed when it ends (the objects live until the next
/// search, so the points of `paths` stay valid).
class RouteService {
public:
    RouteService();
    RouteService(const RouteService&) = delete;
    RouteService& operator=(const RouteService&) = delete;
    ~RouteService();

    /// The area of that name; with create, a new area when there is none.
    Router::Area* getArea(const std::string& name, bool create);

    ErrorCode setStartPoint(Router::Point3 p, const std::string& areaName);
    ErrorCode setEndPoint(Router::Point3 p, const std::string& areaName);
    ErrorCode findPaths();
    ErrorCode findPathsGlobal();

    /// Joins two candidate edges through the graph: the steps from the vertex where the path
    /// leaves the start edge to the one where it enters the end edge, and the value of that way.
    /// No way: no steps and the largest float.
    std::pair<std::vector<Router::Step>, float>
    searchBetweenEdges(const Router::Graph& graph, const Router::EdgeCandidate& start,
                       const Router::EdgeCandidate& end, const Router::Filter& filter);

    /// 0 any, 1 escalator only, 2 elevator only, 3 stair only.
    void setConnectionType(std::int32_t type);
    /// True when the connection type lets the edge be used.
    bool passes(const RouteEdge<Router::Node*>& edge) const;
    Router::Filter connectionFilter() const;

    /// Remakes the site's search graphs (and drops every cached search).
    void rebuild();

    Router::Point3 startPoint;
    Router::Point3 endPoint;
    Router::Area* startArea = nullptr; // not owned
    Router::Area* endArea = nullptr;   // not owned
    std::int32_t cacheIndex = 0;       ///< the connection type whose cache the searches use
    bool useCaches = true;
    bool anyConnection = true;
    bool stairOnly = false;
    bool elevatorOnly = false;
    bool escalatorOnly = false;
    std::vector<Router::EdgeCandidate> startCandidates;
    std::vector<Router::EdgeCandidate> endCandidates;
    std::vector<FoundPath> paths; ///< shortest first
    Router::Site site;
    /// Area searches per connection type; emptied whenever the site's graphs change.
    std::array<std::map<Router::Node*, Router::Result>, 4> searchCaches;

private:
    ErrorCode place(Router::Point3 p, const std::string& areaName, bool atStart);
    void postProcess(FoundPath& path) const;
    void pullOut(PathPoint& q, const PathPoint& neighbour) const;
    void dropStaleCaches();
    Router::Result areaSearch(const Router::Graph& graph, Router::Node* source,
                              const Router::Filter& filter);

    std::uint64_t mCacheGeneration = 0;
    std::vector<std::unique_ptr<Router::Node>> mRequestNodes; // free points of the last request
};

} // namespace RouteLib
