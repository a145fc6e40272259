/*
 * Names a feature and its segments, finds outer contours, merges triangulation results and writes
 * the whole record as JSON. Triangles come in through appendTriangles, one call per triangulation,
 * and `vertices` must not change size between those calls because its size is the base of the
 * added points' numbers. A segment parent of -1 is what both the polygon naming and
 * outerContourIndex count. toJson only reads the record and takes its type texts from the two
 * typeName methods.
 */
#include "Tarn/Core/Feature.h"

#include <nlohmann/json.hpp>

namespace Tarn::Impl {

const char* FeatureSegment::typeName() const {
    static constexpr struct {
        int32_t bit;
        const char* name;
    } kNames[] = {
            {Points, "Points"},
            {LineStrip, "LineStrip"},
            {Contour, "Contour"},
            {SplineArc, "SplineArc"},
            {SplineBezierQuadratic, "SplineBezierQuadratic"},
            {SplineBezierCubic, "SplineBezierCubic"},
    };
    // The table runs from the lowest bit up, so the first match wins: kind 0x24 gives "LineStrip",
    // not "SplineArc". Kind 0x10 has no entry and ends as "Unknown".
    for (const auto& entry : kNames) {
        if (kind & entry.bit) {
            return entry.name;
        }
    }
    return "Unknown";
}

template <typename T, typename I> const char* Feature<T, I>::typeName() const {
    // A kind bit whose count fits no name falls through to the next test, so points and lines with
    // two vertices and one segment give "FeatureLineString".
    if (flags & KindPoints) {
        if (vertices.size() == 1) {
            return "FeaturePoint";
        }
        if (vertices.size() >= 3) {
            return "FeatureMultiPoint";
        }
    }
    if (flags & KindLines) {
        if (segments.size() == 1) {
            return "FeatureLineString";
        }
        if (segments.size() >= 2) {
            return "FeatureMultiLineString";
        }
    }
    if (flags & KindPolygons) {
        size_t outer = 0;
        for (const FeatureSegment& segment : segments) {
            outer += segment.parent == -1;
        }
        if (outer == 1) {
            return "FeaturePolygon";
        }
        if (outer >= 2) {
            return "FeatureMultiPolygon";
        }
    }
    return "Unknwon";
}

template <typename T, typename I> void
Feature<T, I>::appendTriangles(const std::vector<I>& triangles, const std::vector<double>& added) {
    const size_t own = vertices.size();
    // Taken before the points are appended below, as it is the shift for this call's added
    // indices.
    const size_t before = addedVertices.size();
    for (const I index : triangles) {
        // With 4 own vertices and 2 points added earlier, index 3 stays 3 and index 5 becomes 7.
        indices.push_back(size_t(index) < own ? index : I(size_t(index) + before));
    }
    // An incomplete triple at the end is dropped.
    for (size_t k = 0; k + 2 < added.size(); k += 3) {
        addedVertices.push_back(Vertex(T(added[k]), T(added[k + 1]), T(added[k + 2])));
    }
}

template <typename T, typename I> int32_t Feature<T, I>::outerContourIndex(int32_t n) const {
    if (n < 0) {
        return -1;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        // The short circuit lowers n only at segments whose parent is -1, so holes are not
        // counted.
        if (segments[i].parent == -1 && n-- == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

template <typename T, typename I> std::string Feature<T, I>::toJson(int indent) const {
    // The map-ordered value sorts the keys; "indices" comes before "indices.count".
    nlohmann::json j = nlohmann::json::object();
    nlohmann::json indexArray = nlohmann::json::array();
    for (const I index : indices) {
        indexArray.push_back(static_cast<uint64_t>(index));
    }
    j["indices"] = std::move(indexArray);
    j["indices.count"] = static_cast<uint64_t>(indices.size());
    j["segment.count"] = static_cast<int64_t>(segments.size());
    nlohmann::json segmentArray = nlohmann::json::array();
    for (const FeatureSegment& segment : segments) {
        // The end of "range" is exclusive: offset 4 and count 3 give [4, 7].
        segmentArray.push_back({
                {"count", segment.count},
                {"offset", segment.offset},
                {"parent", segment.parent},
                {"range", {segment.offset, segment.offset + segment.count}},
                {"type", segment.typeName()},
        });
    }
    j["segments"] = std::move(segmentArray);
    j["type"] = typeName();
    nlohmann::json vertexArray = nlohmann::json::array();
    for (const Vertex& v : vertices) {
        vertexArray.push_back(nlohmann::json::array(
                {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)}));
    }
    j["vertices"] = std::move(vertexArray);
    j["vertices.count"] = static_cast<int64_t>(vertices.size());
    return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The template bodies live here, so only these two scalar types link.
template struct Feature<double, uint32_t>;
template struct Feature<float, uint32_t>;

} // namespace Tarn::Impl
