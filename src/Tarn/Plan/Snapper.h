#pragma once

#include <cstdint>

#include <math/vec3.h>

#include "Tarn/Pick/PickRay.h"

namespace Tarn::Plan {

class Object;
class Shape;

/// What the pointer may snap to (bits of `Snapper::targets`).
namespace SnapTarget {
inline constexpr std::uint32_t Vertices = 0x1;  ///< the vertices of shapes
inline constexpr std::uint32_t Edges = 0x2;     ///< the nearest point of a shape's edge
inline constexpr std::uint32_t Midpoints = 0x4; ///< the middle of a shape's edge
inline constexpr std::uint32_t Grid = 0x8;      ///< the crossings of the ground grid
inline constexpr std::uint32_t Points = 0x10;   ///< POIs and route nodes
/// The foot of the perpendicular from the point drawn last onto a shape's edge.
inline constexpr std::uint32_t Perpendicular = 0x20;
inline constexpr std::uint32_t All = 0x3F;
} // namespace SnapTarget

/// The target a snap found: its kind, the point, the object and the vertex or edge index.
struct SnapHit {
    /// In the order a snap prefers them: a vertex or point within the tolerance wins over a
    /// midpoint, a midpoint over a perpendicular foot, that over a point along an edge, an edge
    /// over the grid.
    enum Kind { None = 0, Vertex, Point, Midpoint, Perpendicular, Edge, Grid };
    Kind kind = None;
    filament::math::double3 point{0.0};
    Object* object = nullptr; ///< null for the grid
    int index = -1; ///< the vertex (Vertex) or the edge (Midpoint, Perpendicular, Edge), else -1
    double squaredPixels = 0.0;

    /// The name a person reads in the status bar ("vertex", "midpoint", ...); "" for None.
    static const char* KindName(Kind kind);
};

/**
 * Finds the snap target under the pointer: every candidate offered (shape vertices, edge
 * midpoints and nearest edge points, POI and route-node positions, grid crossings) is projected
 * to the screen and counts when it lies within the tolerance in pixels (times the ray's screen
 * scale) of the pointer, so the same tolerance reaches farther on the ground when zoomed out.
 * Among those within reach the kind ranks first (`SnapHit::Kind`), then the pixel distance;
 * on a tie the first offered stays. Targets that are not switched on are not tested.
 */
class Snapper {
public:
    Snapper(const PickRay& ray, double tolerancePixels, std::uint32_t targets);

    /// The point drawn last, from which perpendicular feet are offered (none without one).
    void setFrom(const filament::math::double3& from);

    /// The vertices, the edge midpoints, the perpendicular feet (from `setFrom`'s point, on the
    /// edge itself) and the nearest edge points of a shape; `owner` is recorded in the hit (the
    /// shape itself when null).
    void offerShape(Shape& shape, Object* owner = nullptr);
    /// A single point (a POI, a route node).
    void offerPoint(const filament::math::double3& point, Object* owner);
    /**
     * The grid crossing nearest to a ground point: x and z rounded to multiples of the
     * spacing, the height kept. A spacing that is not above zero offers nothing.
     */
    void offerGrid(const filament::math::double3& ground, double spacing);

    const SnapHit& hit() const { return mHit; }
    bool found() const { return mHit.kind != SnapHit::None; }

private:
    void consider(SnapHit::Kind kind, const filament::math::double3& point, Object* object,
                  int index, double squaredPixels);

    const PickRay& mRay;
    double mTolerance;
    std::uint32_t mTargets;
    bool mHasFrom = false;
    filament::math::double3 mFrom{0.0};
    SnapHit mHit;
};

} // namespace Tarn::Plan
