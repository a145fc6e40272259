#pragma once

#include "Tarn/Route/RouteClient.h"
#include "Tarn/Route/RoutePathConfig.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RouteLib {
class RouteService;
}

namespace Tarn::Route {

/// Answers route requests from a site held in memory, which the caller fills piece by piece:
/// select an area (a stage), set its path configuration and outlines, add nodes, edges and joints
/// (joints take effect at commitEdges), then update. The search graphs are rebuilt when something
/// changed, at the latest by the next request. Node ids are the caller's item ids; the node of id
/// I in area A is named "A:I", which is also the id a result point carries.
///
/// Every operation that needs the selected area answers false and changes nothing without one.
class RouteLocalClient : public RouteClient {
public:
    RouteLocalClient();
    ~RouteLocalClient() override;

    /// Empties every area's outlines, clears the site, deselects the area, forgets the layer list
    /// and the pending joints.
    void clear();
    /// Selects the area of that name (created when `create`); a different area drops the pending
    /// joints and the layer list. True when an area is selected.
    bool selectArea(const std::string& name, bool create);
    /// Selects the first layer entry of that name that gives regions or obstacles.
    bool selectLayer(const std::string& name);
    bool setPathConfig(const RoutePathConfig& config);
    /// Appends an outline to the selected area's obstacles and/or regions under the item id, as
    /// the selected layer says.
    bool addRegion(const std::string& id, const double* xyz, std::size_t count);
    bool addRegion(const std::string& id, const std::vector<std::array<double, 3>>& points);
    /// Adds node "A:id"; false when the area already holds it (the first one stays).
    bool addNode(const std::string& id, const std::array<double, 3>& position, float weight,
                 std::int32_t transitType);
    bool addEdge(const std::string& fromId, const std::string& toId, double length, float weight,
                 float weight_1, std::int32_t linkType);
    /// A joint from node "A:id" to node "B:otherId" of the existing area B, pending until
    /// commitEdges.
    bool addJoint(const std::string& id, const std::string& otherId, const std::string& otherArea,
                  double length, float weight, std::int32_t linkType);
    /// The pending joints replace the selected area's joints.
    bool commitEdges();
    /// Rebuilds the search graphs when something changed.
    bool update();
    void clearShapes();
    void clearSite();

    RouteResult request(const RoutePathPoint& start, const RoutePathPoint& end) override;
    bool setConnectionType(std::int32_t type) override;

    /// True when the site changed since the last rebuild.
    bool dirty() const;
    RouteLib::RouteService& service();

private:
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace Tarn::Route
