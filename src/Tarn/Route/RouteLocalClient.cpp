/*
 * Builds a site of areas, nodes, edges and joints in memory and answers route requests on it.
 * Edits go to the selected area, so selectArea comes first, and addRegion also needs a layer
 * chosen from the list that setPathConfig stored. Edits set a shared dirty flag, and update turns
 * any number of them into one rebuild of the service. A request runs update itself, hands both end
 * points to the service, searches, and copies the first path found into the result.
 */
#include "Tarn/Route/RouteLocalClient.h"

#include "Tarn/Core/AssignChanged.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Route/RouteService.h"

#include <optional>

namespace Tarn::Route {

struct RouteLocalClient::State {
    RouteLib::RouteService service;
    Router::Area* area = nullptr; // selected; not owned
    std::vector<Router::Edge> pendingJoints;
    std::vector<RoutePathConfig::Layer> layers;
    std::optional<RoutePathConfig::Layer> layer; // selected
    bool dirty = false;

    // Reads area without a check, so callers test it first. Id "12" in area "A" gives "A:12".
    std::string nodeName(const std::string& id) const { return area->name + ":" + id; }
};

RouteLocalClient::RouteLocalClient() : mState(std::make_unique<State>()) {}

// Defaulted here and not in the header, because unique_ptr can only delete State where the type is
// complete.
RouteLocalClient::~RouteLocalClient() = default;

RouteLib::RouteService& RouteLocalClient::service() { return mState->service; }

bool RouteLocalClient::dirty() const { return mState->dirty; }

void RouteLocalClient::clear() {
    State& s = *mState;
    // Runs before the site is cleared, while the areas can still be reached through it.
    for (auto& [name, area] : s.service.site.areas) area->clearShapes();
    s.service.site.clear();
    s.area = nullptr;
    s.layers.clear();
    s.layer.reset();
    s.pendingJoints.clear();
    s.dirty = true;
}

bool RouteLocalClient::selectArea(const std::string& name, bool create) {
    State& s = *mState;
    Router::Area* area = s.service.getArea(name, create);
    // Selecting the current area again keeps its layers and pending joints. A null answer from
    // getArea counts as a change too: the former selection is dropped and the call returns false.
    if (area != s.area) {
        s.area = area;
        s.pendingJoints.clear();
        s.layers.clear();
        s.layer.reset();
        s.dirty = true;
    }
    return s.area != nullptr;
}

bool RouteLocalClient::selectLayer(const std::string& name) {
    State& s = *mState;
    if (!s.area) return false;
    // Dropped before the search, so an unknown name leaves no layer selected and addRegion refuses
    // until a later call succeeds.
    s.layer.reset();
    for (const auto& entry : s.layers) {
        if (entry.name == name && (entry.checkRegion || entry.checkLOS)) {
            // Held as a copy, so it stays valid when setPathConfig replaces the list, and keeps
            // its flags until the next selection.
            s.layer = entry;
            break;
        }
    }
    return s.layer.has_value();
}

bool RouteLocalClient::setPathConfig(const RoutePathConfig& config) {
    State& s = *mState;
    if (!s.area) return false;
    s.layers = config.layers;
    Router::PathConfig& c = s.area->pathConfig;
    bool changed = false;
    // The |= form evaluates every call; a chain of || would skip the remaining fields after the
    // first one that changed.
    changed |= AssignChanged(c.searchAroundStart, config.searchAroundStart);
    changed |= AssignChanged(c.searchAroundEnd, config.searchAroundEnd);
    changed |= AssignChanged(c.pathSearchRadius, config.pathSearchRadius);
    changed |= AssignChanged(c.startPointInObject, config.startPointInObject);
    changed |= AssignChanged(c.endPointInObject, config.endPointInObject);
    changed |= AssignChanged(c.stepBackOnTransition, config.stepBackOnTransition);
    changed |= AssignChanged(c.stepBackDist, config.stepBackDistance);
    changed |= AssignChanged(c.use4DirectionSearch, config.use4DirectionSearch);
    // The area's flags are the union over all layers: one layer with only checkRegion and another
    // with only checkLOS set both, and an empty list leaves both false.
    c.checkRegion = false;
    c.checkLOS = false;
    for (const auto& entry : config.layers) {
        c.checkRegion = c.checkRegion || entry.checkRegion;
        c.checkLOS = c.checkLOS || entry.checkLOS;
    }
    if (changed) s.dirty = true;
    return true;
}

bool RouteLocalClient::addRegion(const std::string& id, const double* xyz, std::size_t count) {
    State& s = *mState;
    // A null xyz is accepted only with count 0. Otherwise xyz must hold 3 × count values, so count
    // 2 reads xyz[0] to xyz[5].
    if (!s.area || !s.layer || (count > 0 && !xyz)) return false;
    auto append = [&](Router::Polygon& polygon) {
        for (std::size_t i = 0; i < count; ++i) {
            polygon.push_back({float(xyz[3 * i]), float(xyz[3 * i + 1]), float(xyz[3 * i + 2])});
        }
    };
    if (s.layer->checkLOS) append(s.area->obstacles[id]);
    if (s.layer->checkRegion) append(s.area->regions[id]);
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addRegion(const std::string& id,
                                 const std::vector<std::array<double, 3>>& points) {
    // The arrays lie back to back in the vector, so they read as one flat run of doubles. front()
    // is not allowed on an empty vector, hence the null pointer.
    return addRegion(id, points.empty() ? nullptr : points.front().data(), points.size());
}

bool RouteLocalClient::addNode(const std::string& id, const std::array<double, 3>& position,
                               float weight, std::int32_t transitType) {
    State& s = *mState;
    if (!s.area) return false;
    Router::Node* node = s.area->newNode(s.nodeName(id));
    // Leaves before any field is written, so a refused id neither alters a node nor causes a
    // rebuild.
    if (!node) return false;
    node->pos = {float(position[0]), float(position[1]), float(position[2])};
    node->weight = weight;
    node->nodeType = transitType;
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addEdge(const std::string& fromId, const std::string& toId, double length,
                               float weight, float weight_1, std::int32_t linkType) {
    State& s = *mState;
    if (!s.area) return false;
    // Both ids get the selected area's name, so links to another area go through addJoint instead.
    s.area->addEdge(s.nodeName(fromId), s.nodeName(toId), float(length), weight, weight_1,
                    linkType);
    s.dirty = true;
    return true;
}

bool RouteLocalClient::addJoint(const std::string& id, const std::string& otherId,
                                const std::string& otherArea, double length, float weight,
                                std::int32_t linkType) {
    State& s = *mState;
    if (!s.area) return false;
    Router::Area* other = s.service.getArea(otherArea, false);
    if (!other) return false;
    Router::Edge joint;
    // Nodes are looked up now, not at commit, so add them before the joint. With "A" selected, ids
    // "3" and "7" and other area "B" join "A:3" to "B:7".
    joint.snode = s.area->findNode(s.nodeName(id));
    joint.enode = other->findNode(other->name + ":" + otherId);
    joint.linkType = linkType;
    joint.weight = weight;
    joint.weight_1 = 1.0f;
    joint.length = float(length);
    s.pendingJoints.push_back(joint);
    s.dirty = true;
    return true;
}

bool RouteLocalClient::commitEdges() {
    State& s = *mState;
    if (!s.area) return false;
    // Replaces the whole list, so committing with nothing pending leaves the area without joints.
    s.service.site.joints[s.area->name] = std::move(s.pendingJoints);
    // A moved-from vector has unspecified contents; clearing it makes the next batch start empty.
    s.pendingJoints.clear();
    s.dirty = true;
    return true;
}

bool RouteLocalClient::update() {
    State& s = *mState;
    if (s.dirty) {
        s.dirty = false;
        s.service.rebuild();
    }
    return true;
}

void RouteLocalClient::clearShapes() {
    for (auto& [name, area] : mState->service.site.areas) area->clearShapes();
    mState->dirty = true;
}

void RouteLocalClient::clearSite() {
    mState->service.site.clear();
    mState->dirty = true;
}

bool RouteLocalClient::setConnectionType(std::int32_t type) {
    // The base class compares and stores the type; an unchanged one stops here and costs no
    // rebuild.
    if (!RouteClient::setConnectionType(type)) return false;
    mState->service.setConnectionType(type);
    mState->dirty = true;
    return true;
}

RouteResult RouteLocalClient::request(const RoutePathPoint& start, const RoutePathPoint& end) {
    State& s = *mState;
    // Brings the graphs up to date first, so the search sees all edits made since the last
    // rebuild.
    update();
    RouteLib::RouteService& service = s.service;
    Logger& log = Logger::Instance();
    if (!service.getArea(start.area, false) || !service.getArea(end.area, false)) {
        log.Log(LogLevel::Warning,
                "Route::RouteLocalClient::request() -> area not found, from : {}, to : {}",
                start.area, end.area);
        return {};
    }
    using RouteLib::ErrorCode;
    if (service.setStartPoint({float(start.x), float(start.y), float(start.z)}, start.area) !=
        ErrorCode::Success) {
        log.Log(LogLevel::Warning, "Route::RouteLocalClient::request() -> starting edge not found");
        return {};
    }
    if (service.setEndPoint({float(end.x), float(end.y), float(end.z)}, end.area) !=
        ErrorCode::Success) {
        log.Log(LogLevel::Warning, "Route::RouteLocalClient::request() -> ending edge not found");
        return {};
    }
    const ErrorCode code = start.area == end.area ? service.findPaths() : service.findPathsGlobal();
    // Success with an empty path list also counts as failure, which keeps front() below valid.
    if (code != ErrorCode::Success || service.paths.empty()) {
        log.Log(LogLevel::Warning, "Route::RouteLocalClient::request() -> error occured, code : {}",
                static_cast<std::int32_t>(code));
        return {};
    }
    const RouteLib::FoundPath& found = service.paths.front();
    RouteResult result;
    result.ok = true;
    for (const RouteLib::PathPoint& p : found.points) {
        RoutePathPoint point;
        // A point without a node gets an empty id and transit type 0; otherwise it carries the
        // full name, such as "A:12".
        point.id = p.node ? p.node->name : std::string();
        point.area = p.area ? p.area->name : std::string();
        point.x = p.pos.x;
        point.y = p.pos.y;
        point.z = p.pos.z;
        point.transitType = p.node ? p.node->nodeType : 0;
        result.path.push_back(std::move(point));
    }
    // A path without points reports distance 0, while ok stays true.
    result.distance = found.points.empty() ? 0.0 : double(found.distance);
    return result;
}

} // namespace Tarn::Route
