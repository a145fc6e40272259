#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Plain geometry shared by the route data and the searches. Points are three float32 with y up;
// plan tests work in the x-z plane and ignore y, distances and lengths are 3-D.

namespace Router {

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Point3 operator*(Point3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

inline float Dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(Point3 a) { return std::sqrt(Dot(a, a)); }
inline float Distance(Point3 a, Point3 b) { return Length(a - b); }

/// A polygon, closed implicitly from its last point back to its first.
using Polygon = std::vector<Point3>;
/// Polygons by id, in id order (an area's regions and obstacles).
using PolygonMap = std::map<std::string, Polygon>;

/// The largest float32: an unreached vertex or an impossible way.
inline constexpr float kUnreached = 3.4028235e38f;

/// The pieces of a text between delimiters: no empty last piece after a trailing delimiter, an
/// empty first piece after a leading one, an empty piece between two delimiters in a row.
std::vector<std::string> SplitString(const std::string& text, char delimiter);

/// The part of a node name before the first ':' (its area's name).
std::string AreaNameOf(const std::string& nodeName);

/// "x, y, z", each with six digits after the point.
std::string FormatPosition(float x, float y, float z);

/// Squared distance from p to segment a–b and the parameter t of the closest point. A segment
/// whose ends coincide answers its start (t = 0).
std::pair<float, float> PointSegmentDistance(Point3 a, Point3 b, Point3 p);

/// The cost factor of a stored weight: w when w > 0, else 1 / (1 − w) (0 gives 1, −1 gives 0.5).
inline float WeightFactor(float w) { return w > 0.0f ? w : 1.0f / (1.0f - w); }

/// Ids of the polygons containing p (even-odd rule in the x-z plane), in id order.
std::set<std::string> RegionsContaining(const PolygonMap& polygons, Point3 p);

/// The smallest id of RegionsContaining, or empty.
std::string FirstRegionContaining(const PolygonMap& polygons, Point3 p);

/// The crossing found by SegmentCrossesPolygon: r along P→Q (0 at P, 1 at Q), o along the
/// crossed polygon edge.
struct Crossing {
    float r = 0.0f;
    float o = 0.0f;
};

/// True when P→Q crosses an edge of the polygon in its open middle (0.001 < r < 0.999, 0 ≤ o ≤ 1),
/// testing edges in order and stopping at the first. Exactly parallel segments never cross.
bool SegmentCrossesPolygon(Point3 p, Point3 q, const Polygon& polygon, Crossing* out = nullptr);

/// Moves every corner of a closed ring (last point repeating the first) along its bisector so
/// both of its edges move by d, with height 0. d = 0, or a ring of fewer than three distinct
/// corners, returns the ring unchanged; a corner whose edges fold back keeps its place.
Polygon OffsetPolygon(const Polygon& ring, float d);

} // namespace Router
