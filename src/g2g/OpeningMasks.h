#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "g2g/OffsetGeometry.h"

namespace g2g {

namespace Geojson {
class Document;
}

/// The mask rings cut out of a layer's stroke or wall band, shared by the builder and the style.
using OpeningMaskList = std::shared_ptr<const std::vector<Ring>>;

/// Where a point is nearest to a geometry item's outline: polygon, ring and segment indices, all -1
/// when the item has no segment.
struct SegmentSearch {
    std::int32_t polygon = -1;
    std::int32_t ring = -1;
    std::int32_t segment = -1;
};

/**
 * One mask per route-graph node that names a geometry item of the layer (by uuid; a later item of
 * the same uuid replaces an earlier one): the outline piece centred at the point nearest to the
 * node, halfDoor long on each side, widened by maskWidth to each side. When that cannot be made,
 * a rectangle aligned with the nearest outline segment takes its place; a node whose item has no
 * segment at all gets no mask (a log line says so).
 */
OpeningMaskList BuildOpeningMasks(const Geojson::Document& collection, std::int32_t layer,
                                  float halfDoor, float maskWidth);

/// The outline-following mask; throws std::logic_error when the item has no segment or the
/// nearest ring has fewer than 3 points.
Ring BuildOffsetMask(const Geojson::Geometry& item, const Geojson::Point2& node, float halfDoor,
                     float maskWidth);
/// The closed 5-point rectangle centred at the node along the nearest segment; throws
/// std::logic_error when the item has no segment.
Ring BuildTangentMask(const Geojson::Geometry& item, const Geojson::Point2& node, float halfDoor,
                      float maskWidth);
/// The unit direction of the nearest outline segment; throws std::logic_error when there is none.
std::array<float, 2> FindTangentInMultiPolygon(const Geojson::Geometry& item,
                                               const Geojson::Point2& point);
/// The nearest segment of all rings (first of equals); zero-length segments are never chosen.
SegmentSearch FindNearestSegment(const Geojson::Geometry& item, const Geojson::Point2& point);
/// The open line from halfDoor before to halfDoor after the point at offset along segment, with
/// every ring corner between.
std::vector<Geojson::Point2> BuildMaskPath(const Ring& ring, std::int32_t segment, float offset,
                                           float halfDoor);

} // namespace g2g
