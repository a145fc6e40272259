#pragma once

#include "Tarn/Route/Dijkstra.h"
#include "Tarn/Route/Router/Edge.h"
#include "Tarn/Route/Router/Geometry.h"
#include "Tarn/Route/Router/Node.h"
#include "Tarn/Route/Router/PathConfig.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Router {

using Graph = Route<Node*>;
using Search = Dijkstra<Node*>;
using Result = SearchResult<Node*>;
using Filter = Search::Filter;
using Step = PathStep<Node*>;

/// One area (a stage): its route nodes and edges, region and obstacle outlines and search
/// options, with the search graph the site's rebuild makes of them.
class Area {
public:
    explicit Area(std::string areaName);
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
    ~Area();

    /// Replaces the content from a JSON object with "pathConfig", "nodes", "edges", "obstacles" and
    /// "regions". An edge naming a missing node is skipped with a warning. On a reading error the
    /// area keeps its previous content, a warning is logged and the answer is false.
    bool read(const nlohmann::json& object);

    /// Deletes every node and edge; empties nodes, edges, joint nodes and the search cache.
    void clearGraph();
    /// Empties obstacles and regions.
    void clearShapes();

    /// A new node of that name at the origin, or null when the name exists.
    Node* newNode(const std::string& nodeName);
    /// A new default edge of that name, appended to the edges.
    Edge* newEdge(const std::string& edgeName);
    /// A new unnamed edge between the nodes of those names (null where a name names no node).
    Edge* addEdge(const std::string& from, const std::string& to, float length, float weight,
                  float weight_1, std::int32_t linkType);
    Node* findNode(const std::string& nodeName) const;

    /// True when the obstacles block the sight from p to q: leaving the first region p stands in,
    /// or crossing an obstacle p does not stand in. An area without obstacles never blocks.
    bool isBlocked(Point3 p, Point3 q, Crossing* out = nullptr) const;
    /// True when p→q crosses any obstacle outline (first in id order fills out).
    bool crossesAnyObstacle(Point3 p, Point3 q, Crossing* out = nullptr) const;

    /// Search of the area graph from source through the area's cache.
    Result cachedSearch(Node* source, const Filter& filter = {});

    /// Makes a new search graph of the nodes and edges (node weights and both edge directions
    /// through WeightFactor) and empties the search cache. Edges without both nodes are skipped
    /// with a warning.
    void rebuildGraph();

    std::string name;
    std::map<std::string, std::unique_ptr<Node>> nodes;
    std::map<std::string, Node*> jointNodes; ///< not owned; filled by the site's rebuild
    std::vector<std::unique_ptr<Edge>> edges;
    PolygonMap obstacles;
    PolygonMap regions;
    PathConfig pathConfig;
    std::unique_ptr<Graph> route;
    Search search;
    bool cacheSearches = true;
    std::map<Node*, Result> searchCache;
};

} // namespace Router
