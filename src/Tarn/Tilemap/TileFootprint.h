#pragma once

#include "Tarn/Scene/ViewState.h"

#include <math/vec2.h>
#include <math/vec3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarn {

class Tile;

/**
 * The ground area a view sees: where the edges of the view frustum meet the ground plane
 * (y = 0), in plan coordinates (x, north) relative to the view's origin shift, with their convex
 * hull and one line per hull edge. It also carries the tile walk's working lists.
 *
 * A point (px, py) lies inside when nx * px + ny * py + c is not negative for every line.
 */
struct TileFootprint {
    struct Line {
        double nx = 0.0;
        double ny = 0.0;
        double c = 0.0;
    };

    ViewState viewState;
    filament::math::double3 corners[8];
    std::vector<filament::math::double3> points;
    std::vector<filament::math::double2> planPoints;
    /// The hull, counter-clockwise, closed by repeating its first point; empty when none.
    std::vector<filament::math::double2> hull;
    std::vector<Line> lines;
    /// Minimum x, minimum north, maximum x, maximum north of the plan points.
    double bounds[4] = {};

    // The walk's working state.
    std::vector<std::pair<char, std::int32_t>> stack;
    std::string key;
    std::vector<Tile*> loadList;
    std::vector<Tile*> visibleList;

    /// Recomputes everything above the walk's state from the view.
    void update(const ViewState& view);

    /// Whether the plan point (relative to the shift) lies inside the hull.
    bool contains(double x, double north) const;

    /**
     * The visibility test of a tile box (centre and half-extents in the scene): false when no
     * hull edge crosses its plan rectangle and no rectangle corner lies inside the hull;
     * otherwise true when the view's height is more than twice the horizontal distance to the
     * centre or the visible part spans more than 24 pixels vertically on screen.
     */
    bool isVisible(const double centre[3], const double halfExtent[3], double distance2) const;

    /// The convex hull of the points (Graham scan), closed; empty with fewer than three
    /// directions around the lowest point.
    static std::vector<filament::math::double2>
    convexHull(std::vector<filament::math::double2> points);
};

} // namespace Tarn
