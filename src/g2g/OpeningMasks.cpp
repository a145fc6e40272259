/*
 * Builds the rings that cut openings into the outlines of one layer's geometries. A graph node
 * names a geometry by uuid; the segment nearest to the node is found, and a mask is laid along the
 * outline there. The preferred mask follows the ring round its corners, and a plain rectangle
 * along the segment's direction replaces it when that attempt throws. Searches that find no
 * segment are reported through Fail, whose exception drives this fallback.
 */
#include "g2g/OpeningMasks.h"

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "Tarn/Core/Logger.h"
#include "g2g/ConverterLog.h"
#include "g2g/Geojson/Document.h"
#include "g2g/RingCursor.h"

namespace g2g {

namespace {
[[noreturn]] void Fail(const char* message) {
    GetConverterLog() << message << std::endl;
    throw std::logic_error(message);
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }
} // namespace

SegmentSearch FindNearestSegment(const Geojson::Geometry& item, const Geojson::Point2& p) {
    SegmentSearch found;
    float best = std::numeric_limits<float>::max();
    for (std::size_t j = 0; j < item.polygons.size(); ++j) {
        const auto& rings = item.polygons[j].rings;
        for (std::size_t k = 0; k < rings.size(); ++k) {
            const Ring& ring = rings[k];
            for (std::size_t s = 0; s + 1 < ring.size(); ++s) {
                const Geojson::Point2& a = ring[s];
                const Geojson::Point2& b = ring[s + 1];
                const float length = Length(b.x - a.x, b.y - a.y);
                const float ux = (b.x - a.x) / length;
                const float uy = (b.y - a.y) / length;
                // Position of p's projection along the segment, measured from a. For a = (0,0), b
                // = (10,0) and p = (13,4) it is 13, so along is 3, across is 4 and the distance is
                // 5, the distance to b.
                const float r = (p.x - a.x) * ux + (p.y - a.y) * uy;
                const float along = r > length ? r - length : (r < 0.0f ? r : 0.0f);
                const float across = Length(p.x - a.x - ux * r, p.y - a.y - uy * r);
                const float distance = std::sqrt(across * across + along * along);
                // The strict comparison keeps the first of several equally near segments.
                if (distance < best) { // a zero-length segment gives NaN and is never taken
                    best = distance;
                    found = {static_cast<std::int32_t>(j), static_cast<std::int32_t>(k),
                             static_cast<std::int32_t>(s)};
                }
            }
        }
    }
    return found;
}

// Walks halfDoor both ways from the offset on the segment and returns the stretch between. Two
// cursors are needed because each one moves from the same starting place.
std::vector<Geojson::Point2> BuildMaskPath(const Ring& ring, std::int32_t segment, float offset,
                                           float halfDoor) {
    RingCursor start(ring, segment, offset);
    start.retreat(halfDoor);
    RingCursor end(ring, segment, offset);
    end.advance(halfDoor);
    std::vector<Geojson::Point2> path{start.position()};
    // Adds the corners passed on the way, each being the first point of a segment after the
    // start's. When both cursors stay on one segment nothing is added and the path is just its two
    // ends.
    for (std::int32_t i = start.segment() + 1; i <= end.segment(); ++i) {
        path.push_back(ring[static_cast<std::size_t>(start.segmentIndex(i))]);
    }
    path.push_back(end.position());
    return path;
}

Ring BuildOffsetMask(const Geojson::Geometry& item, const Geojson::Point2& node, float halfDoor,
                     float maskWidth) {
    const SegmentSearch nearest = FindNearestSegment(item, node);
    if (nearest.polygon == -1) {
        Fail("[[WARNING]]: Failed BuildOffsetMask(): No Point");
    }
    const Ring& ring = item.polygons[static_cast<std::size_t>(nearest.polygon)]
                               .rings[static_cast<std::size_t>(nearest.ring)];
    // Two points make only a segment there and back, so a ring needs at least three to be
    // followed.
    if (ring.size() < 3) {
        Fail("[[WARNING]]: Failed BuildOffsetMask(): No Line");
    }
    const Geojson::Point2& a = ring[static_cast<std::size_t>(nearest.segment)];
    const Geojson::Point2& b = ring[static_cast<std::size_t>(nearest.segment) + 1];
    const float length = Length(b.x - a.x, b.y - a.y);
    // Projects the node onto the segment as a distance from a, then clamps it to the segment: 13
    // on a length of 10 becomes 10, and -2 becomes 0.
    float f = ((node.x - a.x) * (b.x - a.x) + (node.y - a.y) * (b.y - a.y)) / length;
    if (f < 0.0f) {
        f = 0.0f;
    }
    if (f > length) {
        f = length;
    }
    return OffsetPolyline(BuildMaskPath(ring, nearest.segment, f, halfDoor), maskWidth);
}

std::array<float, 2> FindTangentInMultiPolygon(const Geojson::Geometry& item,
                                               const Geojson::Point2& point) {
    const SegmentSearch nearest = FindNearestSegment(item, point);
    if (nearest.polygon == -1) {
        Fail("[[WARNING]]: Failed FindTangentInMultiPolygon()");
    }
    const Ring& ring = item.polygons[static_cast<std::size_t>(nearest.polygon)]
                               .rings[static_cast<std::size_t>(nearest.ring)];
    const Geojson::Point2& a = ring[static_cast<std::size_t>(nearest.segment)];
    const Geojson::Point2& b = ring[static_cast<std::size_t>(nearest.segment) + 1];
    const float length = Length(b.x - a.x, b.y - a.y);
    // Unit vector from a to b. The length is not zero, because the search never picks a
    // zero-length segment.
    return {(b.x - a.x) / length, (b.y - a.y) / length};
}

// Makes a closed rectangle centred on the node itself, not on its projection, and ignores bends in
// the ring. With node (0,0), tangent (1,0), halfDoor 0.5 and maskWidth 0.3 its corners are
// (0.5,0.3), (-0.5,0.3), (-0.5,-0.3) and (0.5,-0.3).
Ring BuildTangentMask(const Geojson::Geometry& item, const Geojson::Point2& node, float halfDoor,
                      float maskWidth) {
    const std::array<float, 2> t = FindTangentInMultiPolygon(item, node);
    const std::array<float, 2> n{-t[1], t[0]};
    const auto corner = [&](float along, float across) {
        return Geojson::Point2{node.x + t[0] * along + n[0] * across,
                               node.y + t[1] * along + n[1] * across};
    };
    const Geojson::Point2 first = corner(halfDoor, maskWidth);
    return {first, corner(-halfDoor, maskWidth), corner(-halfDoor, -maskWidth),
            corner(halfDoor, -maskWidth), first};
}

OpeningMaskList BuildOpeningMasks(const Geojson::Document& collection, std::int32_t layer,
                                  float halfDoor, float maskWidth) {
    std::map<std::string, const Geojson::Geometry*> items;
    for (const Geojson::Geometry& item : collection.geometries()) {
        if (item.layer == layer) {
            // When two items of the layer share a uuid, the later one replaces the earlier.
            items[item.uuid] = &item;
        }
    }
    auto masks = std::make_shared<std::vector<Ring>>();
    for (const Geojson::GraphNode& node : collection.graphNodes()) {
        if (node.geometry.empty()) {
            continue;
        }
        const auto found = items.find(node.geometry);
        // The map holds only this layer's items, so nodes tied to other layers end here without a
        // warning.
        if (found == items.end()) {
            continue;
        }
        const Geojson::Point2 point{node.x, node.y};
        try {
            // An empty ring from OffsetPolyline is not an exception, so it is stored as it is and
            // the rectangle is not tried; it later contributes an empty area.
            masks->push_back(BuildOffsetMask(*found->second, point, halfDoor, maskWidth));
        } catch (const std::exception&) {
            try {
                // Repeats the segment search, so an item without a usable segment fails here as
                // well and reaches the warning below.
                masks->push_back(BuildTangentMask(*found->second, point, halfDoor, maskWidth));
            } catch (const std::logic_error& e) {
                // An item without any segment has no outline to open: only this opening is lost.
                Tarn::Logger::Instance().Log(
                        Tarn::LogLevel::Warning,
                        "BuildOpeningMasks() -> no opening for graph node {} : {}", node.uuid,
                        e.what());
            }
        }
    }
    return masks;
}

} // namespace g2g
