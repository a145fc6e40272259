#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Route {

/// A point of a route.
struct RoutePathPoint {
    std::string id;   ///< name of the route node the point stands on ("area:id"), or empty
    std::string area; ///< the area (stage) name
    double x = 0.0;
    double y = 0.0; ///< up
    double z = 0.0;
    std::int32_t transitType = 0; ///< transit kind of that node, 0 when none
};

/// The answer of a route request; a failed result has ok false, no path and distance 0.
struct RouteResult {
    bool ok = false;
    std::vector<RoutePathPoint> path;
    double distance = 0.0;
};

/// Connection types: which transit kinds a route may use.
enum ConnectionType : std::int32_t {
    kConnectionAny = 0,
    kConnectionEscalatorOnly = 1, ///< refuses elevators (6) and stairways (7)
    kConnectionElevatorOnly = 2,  ///< refuses escalators (5) and stairways (7)
    kConnectionStairOnly = 3,     ///< refuses escalators (5) and elevators (6)
};

/// The interface through which the editor asks for a route between two picked points.
class RouteClient {
public:
    virtual ~RouteClient() = default;

    /// The base answers a failed result.
    virtual RouteResult request(const RoutePathPoint& start, const RoutePathPoint& end) {
        return {};
    }
    /// Stores the type; false when it is the current one.
    virtual bool setConnectionType(std::int32_t type) {
        if (type == connectionType) return false;
        connectionType = type;
        return true;
    }

    std::int32_t connectionType = 0;
};

} // namespace Tarn::Route
