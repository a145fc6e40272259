/*
 * Keeps the global graph over joint nodes in step with the areas' own graphs. Areas own the nodes;
 * joints, graphs and caches hold plain pointers to them, so whatever replaces nodes must drop
 * those too. Each time route is replaced, search.graph has to be set again and the cache emptied.
 * After new content is read, rebuild() must run before searches can find anything.
 */
#include "Tarn/Route/Router/Site.h"

#include "Tarn/Core/Logger.h"

namespace Router {

Site::Site() : route(std::make_unique<Graph>()) { search.graph = route.get(); }

Site::~Site() = default;

Area* Site::findArea(const std::string& areaName) const {
    auto it = areas.find(areaName);
    return it == areas.end() ? nullptr : it->second.get();
}

Area* Site::areaOf(const Node* node) const {
    if (!node) return nullptr;
    // The name names the area; an area name holding ':' is found by ownership instead.
    Area* named = findArea(AreaNameOf(node->name));
    // Comparing pointers tells the stored node from a free point that merely bears the same name.
    // For a node "a:b:7" of area "a:b" the name leads to "a", and the loop below finds the real
    // owner.
    if (named && named->findNode(node->name) == node) return named;
    for (const auto& [areaName, area] : areas) {
        if (area->findNode(node->name) == node) return area.get();
    }
    return named;
}

void Site::clear() {
    // This deletes the nodes that joints and the global graph point at, so both are dropped in the
    // same call.
    for (auto& [areaName, area] : areas) area->clearGraph();
    joints.clear();
    route = std::make_unique<Graph>();
    search.graph = route.get();
    searchCache.clear();
    ++mGeneration;
}

void Site::rebuild() {
    route = std::make_unique<Graph>();
    search.graph = route.get();
    searchCache.clear();
    ++mGeneration;

    // Area graphs come first: the shortcut step below searches them. Joint nodes are collected
    // afresh from the joints.
    for (auto& [areaName, area] : areas) {
        area->jointNodes.clear();
        area->rebuildGraph();
    }

    for (const auto& [key, list] : joints) {
        for (const Edge& joint : list) {
            if (!joint.snode || !joint.enode) continue;
            Area* from = areaOf(joint.snode);
            Area* to = areaOf(joint.enode);
            if (!from || !to) {
                Tarn::Logger::Instance().Log(
                        Tarn::LogLevel::Warning,
                        "Router::Site::rebuild() -> joint names no area, snode : {}, enode : {}",
                        joint.snode->name, joint.enode->name);
                continue;
            }
            from->jointNodes[joint.snode->name] = joint.snode;
            to->jointNodes[joint.enode->name] = joint.enode;
            route->addNode(joint.snode, joint.snode->weight);
            route->addNode(joint.enode, joint.enode->weight);
            // A joint of weight 0 or less adds no edge, yet its ends are already in the graph and
            // still get shortcuts.
            if (joint.weight > 0.0f) {
                route->addEdge(joint.snode, joint.enode, joint.length, joint.weight, false,
                               joint.linkType);
            }
        }
    }

    // Shortcut edges between the joint nodes of one area, carrying their distance inside it.
    for (auto& [areaName, area] : areas) {
        if (area->jointNodes.empty()) continue;
        for (const auto& [fromName, from] : area->jointNodes) {
            // One search per joint node covers its distances to the others; each ordered pair is
            // handled separately, so both directions are entered with their own distance.
            const Result distances = area->cachedSearch(from);
            for (const auto& [toName, to] : area->jointNodes) {
                if (to == from) continue;
                const auto entry = distances.find(to);
                if (!entry || !(entry->distance > 0.0f) || entry->distance == kUnreached) continue;
                // The minus sign marks a shortcut: a distance of 12.5 is stored as length −12.5.
                // Pairs at distance 0 were skipped above, as 0 could not carry the sign.
                route->addEdge(from, to, -entry->distance, 1.0f, false, 0);
            }
        }
    }
}

Result Site::cachedSearch(Node* source, const Filter& filter) {
    return CachedSearch(search, cacheSearches, searchCache, source, filter);
}

} // namespace Router
