#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <math/vec3.h>

namespace Tarn::Impl {

/**
 * One run of a feature's vertex list: `count` vertices from `offset` on, with the kind bits of
 * the run and, for a hole contour, the index of its outer contour in the feature's segments.
 */
struct FeatureSegment {
    /// Kind bits of a segment; a segment is named after its lowest named bit.
    enum : int32_t {
        Points = 0x2,
        LineStrip = 0x4,
        Contour = 0x8,       ///< a closed ring; its last vertex does not repeat its first
        SingleVertex = 0x10, ///< the one-vertex record of the fourth feature kind (unnamed)
        SplineArc = 0x20,
        SplineBezierQuadratic = 0x40,
        SplineBezierCubic = 0x80,
    };

    int32_t offset = 0;
    int32_t count = 0;
    int32_t kind = 0;
    int32_t parent = -1; ///< -1 for outer contours, lines and point runs

    /// "Points", "LineStrip", "Contour", "SplineArc", "SplineBezierQuadratic",
    /// "SplineBezierCubic" by the lowest of those bits that is set, else "Unknown".
    const char* typeName() const;

    bool operator==(const FeatureSegment&) const = default;
};

/**
 * The vector shape record of plan shapes, geometry items and shape operations: all vertices of
 * all segments in one list, segment after segment, the triangle list of polygon features
 * (derived data, rebuilt by triangulation), the segments and the kind bits of the whole feature.
 *
 * A plain value: copies own their lists. Segments cover the vertex list in order without gaps
 * (each starts where the previous one ends). The editor uses double coordinates; the same
 * record exists over float.
 */
template <typename T = double, typename I = uint32_t> struct Feature {
    /// Kind bits of `flags`.
    enum : uint32_t {
        KindPoints = 0x1,
        KindLines = 0x2,
        KindPolygons = 0x4,
        KindSingleVertex = 0x8, ///< the fourth kind: one-vertex segments
        KindMask = 0xF,
    };

    using Scalar = T;
    using Index = I;
    using Vertex = filament::math::details::TVec3<T>;

    std::vector<Vertex> vertices;
    std::vector<I> indices; ///< three vertex indices per triangle
    /// The points the triangles add where rings cross (derived with `indices`, never stored or
    /// exported): index vertices.size() + k is the k-th.
    std::vector<Vertex> addedVertices;
    std::vector<FeatureSegment> segments;
    uint32_t flags = 0;

    /// The kind name by the first rule that holds: "FeaturePoint" (points, one vertex),
    /// "FeatureMultiPoint" (points, three or more vertices), "FeatureLineString" (lines, one
    /// segment), "FeatureMultiLineString" (lines, more), "FeaturePolygon" (polygons, one outer
    /// contour), "FeatureMultiPolygon" (polygons, more), else "Unknwon" (spelt as stored files and
    /// peers expect it), also for a points feature of exactly two vertices.
    const char* typeName() const;

    /// Appends the triangles of one triangulation over `vertices` and the points it added (three
    /// components each, numbered from vertices.size() on within that triangulation), which join
    /// `addedVertices` after those of earlier triangulations.
    void appendTriangles(const std::vector<I>& triangles, const std::vector<double>& added);

    /// The index in `segments` of the n-th segment (from 0) whose parent is -1, or -1.
    int32_t outerContourIndex(int32_t n) const;

    size_t segmentCount() const { return segments.size(); }
    size_t vertexCount() const { return vertices.size(); }
    /// `vertices` followed by `addedVertices`, one array for drawing the triangles: `vertices`
    /// itself when nothing was added, else `scratch` filled with both.
    const std::vector<Vertex>& triangleVertices(std::vector<Vertex>& scratch) const {
        if (addedVertices.empty()) {
            return vertices;
        }
        scratch.assign(vertices.begin(), vertices.end());
        scratch.insert(scratch.end(), addedVertices.begin(), addedVertices.end());
        return scratch;
    }
    /// The vertex a triangle index names: one of `vertices` or, past them, of `addedVertices`;
    /// null for an index past both.
    const Vertex* triangleVertex(I index) const {
        const size_t i = size_t(index);
        return i < vertices.size()                          ? &vertices[i]
               : i - vertices.size() < addedVertices.size() ? &addedVertices[i - vertices.size()]
                                                            : nullptr;
    }

    /**
     * False when two consecutive vertices of a segment lie within 1e-4 of each other, when a
     * contour of three or more vertices repeats its first vertex at the end, or when any two
     * edges of the segments of more than two vertices cross in the ground plane (x, -z)
     * (contours closed); touching at an end point is no crossing.
     */
    bool isValid() const;

    /// Sets the parent of every hole contour (a contour of three or more edges inside another)
    /// to the index of the contour just enclosing it, from the geometry in the ground plane.
    /// Outer contours and other segments keep the parent they had.
    void computeParents();

    /// The feature as JSON text with keys in ascending order ("indices", "indices.count",
    /// "segment.count", "segments", "type", "vertices", "vertices.count"); a negative indent
    /// writes one line. Written only, never read back.
    std::string toJson(int indent = -1) const;

    bool operator==(const Feature&) const = default;
};

extern template struct Feature<double, uint32_t>;
extern template struct Feature<float, uint32_t>;

using FeatureD = Feature<double, uint32_t>;
using FeatureF = Feature<float, uint32_t>;

} // namespace Tarn::Impl
