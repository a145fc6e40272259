#pragma once

#include "Tarn/Route/Router/Area.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Router {

/// The route data of a project: areas by name and the joints between them, with one search graph
/// per area and a global graph over the nodes that end joints. In the global graph every pair of
/// joint nodes of one area that reach each other is joined by a shortcut edge carrying their
/// distance inside the area (as a negated length).
class Site {
public:
    Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;
    ~Site();

    /// Fills the site from a document with areas under "layers" and joints under "connections".
    /// On a reading error the site keeps its previous content, a warning is logged and the answer
    /// is false. The search graphs are made by rebuild().
    bool readLayers(const nlohmann::json& document);
    /// Fills the site from the JSON of a project file: one area per stage. Same failure rule.
    bool readProject(const nlohmann::json& project);

    /// Clears every area's graph and empties the joints; areas with options and shapes stay.
    void clear();
    /// Remakes every search graph and empties every search cache.
    void rebuild();

    /// Search of the global graph from source through the site's cache.
    Result cachedSearch(Node* source, const Filter& filter = {});

    /// Grows whenever the vertices or edges the searches see may have changed (rebuild, clear,
    /// reading); owners of cached results compare it to know when to drop them.
    std::uint64_t generation() const { return mGeneration; }

    Area* findArea(const std::string& areaName) const;
    /// The area owning a node: the one its name names, else the one holding it; for a vertex of
    /// no area (a request's free point) the area its name names, or null.
    Area* areaOf(const Node* node) const;

    std::string name;
    std::unique_ptr<Graph> route;
    Search search;
    bool cacheSearches = true;
    std::map<Node*, Result> searchCache;
    std::map<std::string, std::unique_ptr<Area>> areas;
    std::map<std::string, std::vector<Edge>> joints;

private:
    void replaceContent(std::map<std::string, std::unique_ptr<Area>> newAreas,
                        std::map<std::string, std::vector<Edge>> newJoints);
    std::uint64_t mGeneration = 0;
};

} // namespace Router
