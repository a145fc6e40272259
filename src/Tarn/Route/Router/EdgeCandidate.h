#pragma once

#include "Tarn/Route/Router/Geometry.h"

#include <string>
#include <vector>

namespace Router {

class Area;
struct Edge;

/// One way of joining the graph near a free point: an edge and the point on it.
struct EdgeCandidate {
    Edge* edge = nullptr; ///< none when no edge was found
    float t = 0.0f;       ///< position of edgePoint along the edge, 0 at snode, 1 at enode
    float edgeLength = 0.0f;
    float distance = 0.0f; ///< from point to edgePoint (squared for NearestEdge)
    Point3 point;
    Point3 edgePoint;
    std::string pointRegion;
    std::string edgePointRegion;
};

/// The nearest edge of the whole area in sight of p (distance squared); without one a candidate
/// without edge.
EdgeCandidate NearestEdge(const Area& area, Point3 p);

/// Every edge in sight within the radius (radius ≤ 0: no limit), nearest first; when p lies in a
/// region, only edges whose nearest point lies in the same first region.
std::vector<EdgeCandidate> EdgesInRadius(const Area& area, Point3 p, float radius);

/// The nearest edge met along each of the probes +z, −z, +x, −x of length radius from p.
std::vector<EdgeCandidate> EdgesInFourDirections(const Area& area, Point3 p, float radius);

} // namespace Router
