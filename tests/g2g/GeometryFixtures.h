#pragma once

#include <cmath>
#include <vector>

#include "g2g/Geojson/Items.h"

namespace g2g::test {

/// A closed axis-aligned rectangle ring, counter-clockwise.
inline std::vector<Geojson::Point2> Rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

inline Geojson::Polygon Square(float x, float y, float size) {
    return {{Rect(x, y, x + size, y + size)}};
}

/// Signed shoelace area of a ring.
inline double RingArea(const std::vector<Geojson::Point2>& ring) {
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        area += static_cast<double>(ring[i].x) * ring[i + 1].y -
                static_cast<double>(ring[i + 1].x) * ring[i].y;
    }
    return area * 0.5;
}

/// Area of polygons: the outer rings' less the holes'.
inline double Area(const std::vector<Geojson::Polygon>& polygons) {
    double area = 0.0;
    for (const Geojson::Polygon& polygon : polygons) {
        for (std::size_t k = 0; k < polygon.rings.size(); ++k) {
            area += (k == 0 ? 1.0 : -1.0) * std::fabs(RingArea(polygon.rings[k]));
        }
    }
    return area;
}

} // namespace g2g::test
