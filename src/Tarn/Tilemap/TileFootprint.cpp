/*
 * Finds where the edges of the view frustum cross the ground and wraps the crossings in a convex
 * hull, against which tile boxes are tested. One update fills the corners, crossings, plan points,
 * bounds, hull and edge lines in that order, each stage working from earlier ones. The tests only
 * read this state, so they answer for the view of the last update. Plan coordinates are relative
 * to the view's origin, and north is minus z.
 */
#include "Tarn/Tilemap/TileFootprint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarn {

using namespace filament::math;

namespace {

// Corner numbers carry the clip position in their bits (1 for x, 2 for y, 4 for z), so the two
// ends of an edge differ in exactly one bit: 3 and 7 share x and y and differ in z. Numbering the
// corners differently in update would break this table.
constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 7}, {7, 6}, {6, 4}};

// Positive when the path o, a, b turns counter-clockwise, zero when the three are in line: (0,0),
// (1,0), (0,1) gives 1.
double Cross(const double2& o, const double2& a, const double2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

int OutCode(double x, double y, const double rect[4]) {
    int code = 0;
    if (x < rect[0]) code |= 1;
    else if (x > rect[2]) code |= 2;
    if (y < rect[1]) code |= 4;
    else if (y > rect[3]) code |= 8;
    return code;
}

/// Cuts the segment to the rectangle (min x, min y, max x, max y); false when nothing is left.
bool ClipSegment(double2& a, double2& b, const double rect[4]) {
    int codeA = OutCode(a.x, a.y, rect);
    int codeB = OutCode(b.x, b.y, rect);
    for (int guard = 0; guard < 8; ++guard) {
        if ((codeA | codeB) == 0) return true;
        // A shared bit puts both ends beyond the same side. Past this check the other end lacks
        // the bit being cut, so the dx or dy divided by below is not zero.
        if (codeA & codeB) return false;
        const int out = codeA ? codeA : codeB;
        double x = 0.0, y = 0.0;
        const double dx = b.x - a.x, dy = b.y - a.y;
        if (out & 8) {
            x = a.x + dx * (rect[3] - a.y) / dy;
            y = rect[3];
        } else if (out & 4) {
            x = a.x + dx * (rect[1] - a.y) / dy;
            y = rect[1];
        } else if (out & 2) {
            y = a.y + dy * (rect[2] - a.x) / dx;
            x = rect[2];
        } else {
            y = a.y + dy * (rect[0] - a.x) / dx;
            x = rect[0];
        }
        if (out == codeA) {
            a = {x, y};
            codeA = OutCode(x, y, rect);
        } else {
            b = {x, y};
            codeB = OutCode(x, y, rect);
        }
    }
    return false;
}

} // namespace

std::vector<double2> TileFootprint::convexHull(std::vector<double2> points) {
    if (points.size() < 3) return {};
    auto pivot =
            std::min_element(points.begin(), points.end(), [](const double2& a, const double2& b) {
                return a.y < b.y || (a.y == b.y && a.x < b.x);
            });
    std::iter_swap(points.begin(), pivot);
    const double2 p0 = points.front();
    // The pivot is the lowest point, so the others span at most a half turn around it and the sign
    // of the cross product orders them by angle. Within one direction the nearer point comes
    // first.
    std::sort(points.begin() + 1, points.end(), [&p0](const double2& a, const double2& b) {
        const double turn = Cross(p0, a, b);
        if (turn != 0.0) return turn > 0.0;
        return length2(a - p0) < length2(b - p0);
    });
    // Of points in one direction from the pivot only the farthest stays.
    std::vector<double2> kept{p0};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i] == p0) continue;
        while (i + 1 < points.size() && Cross(p0, points[i], points[i + 1]) == 0.0) ++i;
        kept.push_back(points[i]);
    }
    if (kept.size() < 3) return {};
    std::vector<double2> stack;
    for (const double2& point : kept) {
        while (stack.size() >= 2 && !(Cross(stack[stack.size() - 2], stack.back(), point) > 0.0)) {
            stack.pop_back();
        }
        stack.push_back(point);
    }
    if (stack.size() < 3) return {};
    stack.push_back(stack.front());
    return stack;
}

void TileFootprint::update(const ViewState& view) {
    viewState = view;
    points.clear();
    planPoints.clear();
    hull.clear();
    lines.clear();
    bounds[0] = bounds[1] = std::numeric_limits<double>::max();
    bounds[2] = bounds[3] = -std::numeric_limits<double>::max();

    for (int i = 0; i < 8; ++i) {
        const double4 clip((i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0, 1.0);
        const double4 p = view.shiftedClipToWorld * clip;
        corners[i] = p.xyz / p.w;
    }
    // Corners are relative to the origin, so the plane y = 0 lies at minus its height: with
    // origin.y = 500, an edge from y = -100 to y = -900 meets -500 at t = 0.5.
    const double ground = -view.origin.y;
    for (const auto& edge : kEdges) {
        const double3& a = corners[edge[0]];
        const double3& b = corners[edge[1]];
        if (a.y == ground) {
            points.push_back(a);
        } else if (b.y == ground) {
            points.push_back(b);
        } else if (std::abs(b.y - a.y) >= 1e-8) {
            const double t = (ground - a.y) / (b.y - a.y);
            if (t > 0.0 && t < 1.0) points.push_back(a + (b - a) * t);
        }
    }
    for (const double3& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
        planPoints.push_back({p.x, -p.z});
        bounds[0] = std::min(bounds[0], p.x);
        bounds[1] = std::min(bounds[1], -p.z);
        bounds[2] = std::max(bounds[2], p.x);
        bounds[3] = std::max(bounds[3], -p.z);
    }
    hull = convexHull(planPoints);
    for (std::size_t i = 0; i + 1 < hull.size(); ++i) {
        const double2& p = hull[i];
        const double2& q = hull[i + 1];
        // The edge direction turned left, which points into a counter-clockwise hull. The edge
        // from (0,0) to (4,0) gives the line (0, 1, 0), so north >= 0 is inside. Dividing by the
        // length makes the line's value a distance.
        const double nx = p.y - q.y, ny = q.x - p.x;
        const double size = std::sqrt(nx * nx + ny * ny);
        if (size == 0.0) continue;
        lines.push_back({nx / size, ny / size, -(p.x * nx + p.y * ny) / size});
    }
}

bool TileFootprint::contains(double x, double north) const {
    // Without this check an empty hull would contain every point, as there is no line to reject
    // it.
    if (lines.empty()) return false;
    for (const Line& line : lines) {
        if (line.nx * x + line.ny * north + line.c < 0.0) return false;
    }
    return true;
}

bool TileFootprint::isVisible(const double centre[3], const double halfExtent[3],
                              double distance2) const {
    if (hull.empty()) return false;
    const double3& shift = viewState.origin;
    const double cx = centre[0] - shift.x;
    const double cz = centre[2] - shift.z;
    const double rect[4] = {cx - halfExtent[0], -cz - halfExtent[2], cx + halfExtent[0],
                            -cz + halfExtent[2]};
    if (rect[2] < bounds[0] || rect[0] > bounds[2] || rect[3] < bounds[1] || rect[1] > bounds[3])
        return false;

    const double ground = -shift.y;
    double lowest = std::numeric_limits<double>::max();
    double highest = -std::numeric_limits<double>::max();
    bool found = false;
    auto project = [&](double x, double north) {
        const double4 p = viewState.shiftedWorldToScreen * double4(x, ground, -north, 1.0);
        const double y = p.y / p.w;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        found = true;
    };
    // The overlap of hull and rectangle is convex, and its corners are either ends of clipped hull
    // edges or rectangle corners inside the hull, so projecting these two sets is enough for the
    // vertical extent.
    for (std::size_t i = 0; i + 1 < hull.size(); ++i) {
        double2 a = hull[i], b = hull[i + 1];
        if (!ClipSegment(a, b, rect)) continue;
        project(a.x, a.y);
        project(b.x, b.y);
    }
    const double corners[4][2] = {
            {rect[0], rect[1]}, {rect[2], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[3]}};
    for (const auto& corner : corners) {
        if (contains(corner[0], corner[1])) project(corner[0], corner[1]);
    }
    if (!found) return false;
    // Squared form of height > 2 * distance: a height of 1000 and a distance of 400 give 250000 >
    // 160000, so the tile passes however flat it looks on screen.
    return shift.y * shift.y / 4.0 > distance2 || highest - lowest > 24.0;
}

} // namespace Tarn
