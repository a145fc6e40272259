#pragma once

#include <cstdint>
#include <vector>

#include "g2g/Geojson/Items.h"

namespace g2g {

/// A closed ring of map points (the last point repeats the first).
using Ring = std::vector<Geojson::Point2>;

/// Two lists of polygons split from one input: what an operation kept (first) and the rest (second).
struct PolygonPair {
    std::vector<Geojson::Polygon> first;
    std::vector<Geojson::Polygon> second;
};

// Polygon offsetting and clipping of the stroke and wall styles and of the opening masks. All of
// it runs in fixed point, on copies of the float coordinates scaled by 2^20 and truncated toward
// zero, over GEOS (buffers with mitre joins and flat line ends, overlay union, difference and
// intersection); results come back to float from the nearest grid point. Polygons go in with the
// outer ring first and holes after it, in any orientation, and come out with the outer ring
// counter-clockwise, holes clockwise, every ring closed; polygons nested in a hole of another come
// after all polygons that are not. GEOS failures raise std::runtime_error.

/// The fixed-point grid value of a coordinate or distance: value x 2^20 in single precision,
/// truncated. Raises std::range_error beyond +/-4.6e18 grid units (about 4.4e12) and for NaN.
std::int64_t ToFixed(float value);
/// A grid value back as a float (x 2^-20 in single precision).
float FromFixed(std::int64_t value);

/**
 * Splits a polygon into the band of strokeWidth along the inside of all its rings (first) and the
 * inner part (second). The band loses the areas of the opening rings (null or empty: none), which
 * go to the inner part instead, and is grown by 104 grid units so no hairline gap remains between
 * the two. A width of 0 gives no band.
 */
PolygonPair SplitStrokeBand(const Geojson::Polygon& polygon, float strokeWidth,
                            const std::vector<Ring>* openings);

/// Splits the polygons of b into the part within distance of the polygons of a (first) and the rest (second).
PolygonPair OffsetPolygonPaths(const std::vector<Geojson::Polygon>& a,
                               const std::vector<Geojson::Polygon>& b, float distance);

/**
 * The outline of everything within distance of an open line, with flat ends at its end points:
 * one closed ring, or an empty ring for a line of fewer than two distinct points. When the area
 * falls apart, the first piece is kept and a warning goes to the ConverterLog.
 */
Ring OffsetPolyline(const std::vector<Geojson::Point2>& line, float distance);

/// Appends a copy of the first point when the last differs from it by 0.001 or more in x or y.
void CloseRing(Ring& ring);

} // namespace g2g
