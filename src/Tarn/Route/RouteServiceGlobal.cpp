// The search across areas: the request's free points join the site's global graph (the joint
// nodes with their shortcut edges) for one search, and every step inside one area is then
// expanded into that area's own vertices.

#include "Tarn/Route/RouteService.h"

#include "Tarn/Core/Logger.h"

namespace RouteLib {

using Router::Area;
using Router::EdgeCandidate;
using Router::kUnreached;
using Router::Node;

namespace {

/// What one request adds to the global graph, so that it can be taken out again.
class RequestGraph {
public:
    explicit RequestGraph(Router::Graph& g) : mGraph(g) {}
    ~RequestGraph() {
        for (auto& [from, to] : mEdges) mGraph.removeEdge(from, to);
        for (Node* v : mNodes) mGraph.removeNode(v);
    }
    void addNode(Node* v) {
        if (mGraph.findNode(v)) return;
        mGraph.addNode(v, 0.0f);
        mNodes.push_back(v);
    }
    /// An edge both ways with weight 1 and link type 0 (every connection type lets it pass).
    void addEdge(Node* a, Node* b, float length) {
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            if (mGraph.hasEdge(from, to)) continue;
            mGraph.addEdge(from, to, length, 1.0f, false, 0);
            mEdges.emplace_back(from, to);
        }
    }

private:
    Router::Graph& mGraph;
    std::vector<Node*> mNodes;
    std::vector<std::pair<Node*, Node*>> mEdges;
};

} // namespace

ErrorCode RouteService::findPathsGlobal() {
    paths.clear();
    mRequestNodes.clear();
    if (!startArea || !endArea) return ErrorCode::PathNotFound;
    Router::Graph& g = *site.route;
    RequestGraph request(g);
    auto newVertex = [&](const std::string& name, Router::Point3 pos) {
        mRequestNodes.push_back(std::make_unique<Node>(name, pos));
        Node* v = mRequestNodes.back().get();
        request.addNode(v);
        return v;
    };

    // Links a free point to its candidate edges and their nodes to the joint nodes of the area
    // (joints leaving it and joints arriving in it alike). sign: −1 on the start side, +1 at the
    // end (only the absolute value counts as cost).
    auto link = [&](Area& area, Node* free, const std::vector<EdgeCandidate>& candidates,
                    const char* edgeSuffix, float sign) {
        for (const EdgeCandidate& c : candidates) {
            if (!c.edge || !c.edge->snode || !c.edge->enode) continue;
            Node* a = c.edge->snode;
            Node* b = c.edge->enode;
            request.addNode(a);
            request.addNode(b);
            if (c.t > 0.0f && c.t < 1.0f) {
                Node* onEdge = newVertex(area.name + edgeSuffix, c.edgePoint);
                request.addEdge(free, onEdge, c.distance);
                request.addEdge(onEdge, a, c.t * c.edgeLength);
                request.addEdge(onEdge, b, (1.0f - c.t) * c.edgeLength);
            } else if (c.t == 0.0f) {
                request.addEdge(free, a, c.distance);
            } else if (c.t == 1.0f) {
                request.addEdge(free, b, c.distance);
            }
            for (Node* from : {a, b}) {
                const Router::Result inArea = area.cachedSearch(from);
                for (const auto& [jointName, joint] : area.jointNodes) {
                    if (joint == from) continue;
                    const auto entry = inArea.find(joint);
                    if (!entry || !(entry->distance >= 0.0f) || entry->distance == kUnreached)
                        continue;
                    request.addEdge(from, joint, sign * entry->distance);
                }
            }
        }
    };

    Node* start = newVertex(startArea->name + ":startPoint", startPoint);
    link(*startArea, start, startCandidates, ":sp", -1.0f);
    Node* end = newVertex(endArea->name + ":endPoint", endPoint);
    link(*endArea, end, endCandidates, ":ep", 1.0f);

    site.search.graph = &g;
    const Router::Result reached = site.cachedSearch(start, connectionFilter());
    site.searchCache.erase(start); // the vertex leaves the graph with this request
    const auto arrival = reached.find(end);
    if (!arrival || arrival->distance == kUnreached) return ErrorCode::PathNotFound;

    const std::vector<Router::Step> global = g.buildPath(start, end, reached, false);
    std::vector<Router::Step> local{global.front()};
    for (std::size_t i = 1; i < global.size(); ++i) {
        Node* from = global[i - 1].node;
        Node* to = global[i].node;
        Area* a = site.areaOf(from);
        if (a && a == site.areaOf(to) && a->route->findNode(from)) {
            const Router::Result inArea = a->search.searchUntil(from, to);
            const auto entry = inArea.find(to);
            if (entry && entry->distance != 0.0f && entry->distance != kUnreached) {
                const auto steps = a->route->buildPath(from, to, inArea, false);
                local.insert(local.end(), steps.begin(), steps.end());
                continue;
            }
        }
        local.push_back(global[i]);
    }

    Tarn::Logger& log = Tarn::Logger::Instance();
    for (const Router::Step& s : global) {
        log.Log(Tarn::LogLevel::Debug, "Global Node {} : {}, ({}, {}, {})", s.node->name, s.length,
                s.node->pos.x, s.node->pos.y, s.node->pos.z);
    }
    for (const Router::Step& s : local) {
        log.Log(Tarn::LogLevel::Debug, "Local Node {} : {}, ({}, {}, {})", s.node->name, s.length,
                s.node->pos.x, s.node->pos.y, s.node->pos.z);
    }

    FoundPath path;
    for (std::size_t k = 0; k < local.size(); ++k) {
        Node* v = local[k].node;
        if (k + 1 < local.size() && local[k + 1].node == v) continue;
        path.points.push_back({v->pos, site.areaOf(v), {}, 0.0f, v});
        log.Log(Tarn::LogLevel::Debug, "foundPath Node {} : {}, ({}, {}, {})", v->name, 0.0f,
                v->pos.x, v->pos.y, v->pos.z);
    }
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        PathPoint& p = path.points[i];
        p.stepLength = Router::Distance(p.pos, path.points[i - 1].pos);
        if (p.area == path.points[i - 1].area) path.distance += p.stepLength;
    }
    log.Log(Tarn::LogLevel::Debug, "totalDist : {})", path.distance);
    paths.push_back(std::move(path));
    postProcess(paths.front());
    return ErrorCode::Success;
}

} // namespace RouteLib
