/*
 * Holds one area's nodes, edges, obstacles and regions, and derives from them the graph that
 * searches run on. Nodes and edges come from read() or are added one by one, but neither way fills
 * the graph: rebuildGraph() must follow before a search can see them. The area owns its nodes and
 * edges, while graph, edges and caches refer to nodes by address, so they have to be replaced
 * together. The crossing tests work on the polygons alone and need no graph.
 */
#include "Tarn/Route/Router/Area.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Route/Router/JsonFields.h"

#include <algorithm>
#include <utility>

namespace Router {

Area::Area(std::string areaName) : name(std::move(areaName)), route(std::make_unique<Graph>()) {
    // The search keeps a plain pointer to the graph, so it has to be set again wherever route is
    // replaced.
    search.graph = route.get();
}

Area::~Area() = default;

bool Area::read(const nlohmann::json& object) {
    // Everything is read aside first, so a reading error leaves the area as it was.
    PathConfig config;
    std::map<std::string, std::unique_ptr<Node>> newNodes;
    std::vector<std::unique_ptr<Edge>> newEdges;
    PolygonMap newObstacles;
    PolygonMap newRegions;
    try {
        config.read(object.at("pathConfig"));
        for (const auto& [key, value] : object.at("nodes").items()) {
            auto node = std::make_unique<Node>(key);
            node->read(value);
            newNodes[key] = std::move(node);
        }
        // Edges name their nodes, so the nodes must have been read by now. An unknown name costs
        // only that edge, whereas an exception gives up the whole read.
        auto nodeNamed = [&](const std::string& nodeName) -> Node* {
            auto it = newNodes.find(nodeName);
            return it == newNodes.end() ? nullptr : it->second.get();
        };
        for (const auto& [key, value] : object.at("edges").items()) {
            auto edge = std::make_unique<Edge>();
            edge->name = key;
            edge->read(value);
            const std::string from = StringOr(value, "snode");
            const std::string to = StringOr(value, "enode");
            edge->snode = nodeNamed(from);
            edge->enode = nodeNamed(to);
            if (!edge->snode || !edge->enode) {
                Tarn::Logger::Instance().Log(
                        Tarn::LogLevel::Warning,
                        "Router::Area::read() -> edge {} names a missing node, snode : {}, enode : {}",
                        key, from, to);
                continue;
            }
            edge->snode->edges.push_back(edge.get());
            // The end node lists the edge only when weight_1 is positive; with 0 it is listed at
            // snode alone. rebuildGraph() does not use these lists and adds both directions.
            if (edge->weight_1 > 0.0f) edge->enode->edges.push_back(edge.get());
            newEdges.push_back(std::move(edge));
        }
        for (const auto& [key, value] : object.at("obstacles").items()) {
            newObstacles[key] = ReadPolygon(value);
        }
        for (const auto& [key, value] : object.at("regions").items()) {
            newRegions[key] = ReadPolygon(value);
        }
    } catch (const std::exception& e) {
        Tarn::Logger::Instance().Log(Tarn::LogLevel::Warning,
                                     "Router::Area::read() -> {}, area : {}", e.what(), name);
        return false;
    }
    clearShapes();
    clearGraph();
    pathConfig = config;
    // Moving the containers hands over ownership without moving the nodes themselves, so the
    // pointers stored in the edges stay valid.
    nodes = std::move(newNodes);
    edges = std::move(newEdges);
    obstacles = std::move(newObstacles);
    regions = std::move(newRegions);
    return true;
}

void Area::clearGraph() {
    // The search graph refers to the nodes by address: it goes with them.
    route = std::make_unique<Graph>();
    search.graph = route.get();
    edges.clear();
    nodes.clear();
    // Joint nodes and cached searches refer to the nodes just destroyed, so they are emptied as
    // well.
    jointNodes.clear();
    searchCache.clear();
}

void Area::clearShapes() {
    obstacles.clear();
    regions.clear();
}

Node* Area::newNode(const std::string& nodeName) {
    auto [it, inserted] = nodes.try_emplace(nodeName);
    // A name already in use gives null and leaves the existing node untouched.
    if (!inserted) return nullptr;
    it->second = std::make_unique<Node>(nodeName);
    return it->second.get();
}

Edge* Area::newEdge(const std::string& edgeName) {
    // Edge names are not checked for duplicates. The returned pointer survives growth of the
    // vector, because each edge is its own heap object.
    edges.push_back(std::make_unique<Edge>());
    edges.back()->name = edgeName;
    return edges.back().get();
}

Edge* Area::addEdge(const std::string& from, const std::string& to, float length, float weight,
                    float weight_1, std::int32_t linkType) {
    Edge* edge = newEdge({});
    // An unknown name leaves this end null, and rebuildGraph() then skips the edge with a warning.
    edge->snode = findNode(from);
    edge->enode = findNode(to);
    edge->length = length;
    edge->weight = weight;
    edge->weight_1 = weight_1;
    edge->linkType = linkType;
    return edge;
}

Node* Area::findNode(const std::string& nodeName) const {
    auto it = nodes.find(nodeName);
    return it == nodes.end() ? nullptr : it->second.get();
}

// Only the place of p decides which polygons count, so swapping the two points can change the
// answer. Without obstacles nothing is blocked, not even leaving a region.
bool Area::isBlocked(Point3 p, Point3 q, Crossing* out) const {
    if (obstacles.empty()) return false;
    const std::set<std::string> inRegions = RegionsContaining(regions, p);
    const std::set<std::string> inObstacles = RegionsContaining(obstacles, p);
    if (!inRegions.empty()) {
        // Leaving the region the point stands in is blocked.
        const Polygon& region = regions.at(*inRegions.begin());
        if (SegmentCrossesPolygon(p, q, region, out)) return true;
    }
    for (const auto& [id, obstacle] : obstacles) {
        // A point inside an obstacle may leave it, so the obstacles around it are skipped, as are
        // those sharing an id with a region around it. If p is in no obstacle, every non-empty one
        // is tested.
        if (!inObstacles.empty() && (inRegions.count(id) || inObstacles.count(id))) continue;
        if (obstacle.empty()) continue;
        if (SegmentCrossesPolygon(p, q, obstacle, out)) return true;
    }
    return false;
}

// Unlike isBlocked(), this ignores regions and does not exempt obstacles around p. It stops at the
// first hit in the map's order, which need not be the crossing nearest to p.
bool Area::crossesAnyObstacle(Point3 p, Point3 q, Crossing* out) const {
    for (const auto& [id, obstacle] : obstacles) {
        if (!obstacle.empty() && SegmentCrossesPolygon(p, q, obstacle, out)) return true;
    }
    return false;
}

Result Area::cachedSearch(Node* source, const Filter& filter) {
    return CachedSearch(search, cacheSearches, searchCache, source, filter);
}

void Area::rebuildGraph() {
    route = std::make_unique<Graph>();
    for (const auto& [nodeName, node] : nodes)
        route->addNode(node.get(), WeightFactor(node->weight));
    for (const auto& edge : edges) {
        if (!edge->snode || !edge->enode) {
            Tarn::Logger::Instance().Log(
                    Tarn::LogLevel::Warning,
                    "Router::Area::rebuildGraph() -> edge without both nodes skipped, area : {}, edge : {}",
                    name, edge->name);
            continue;
        }
        // Each edge becomes two directed ones with the same length and link type: weight counts
        // from snode to enode, weight_1 on the way back.
        route->addEdge(edge->snode, edge->enode, edge->length, WeightFactor(edge->weight), false,
                       edge->linkType);
        route->addEdge(edge->enode, edge->snode, edge->length, WeightFactor(edge->weight_1), false,
                       edge->linkType);
    }
    search.graph = route.get();
    // Cached results describe the graph that was just replaced.
    searchCache.clear();
}

} // namespace Router
