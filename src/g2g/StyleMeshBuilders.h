#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "g2g/Geojson/Items.h"

namespace g2g {

// The mesh operations the polygon styles are made of. The points of a polygon are numbered in one
// flat sequence, ring after ring, every stored point counted (a ring's repeated first point too),
// and indices refer to that numbering. A planar point (x, y) at height h goes to
// basis x (x, y, h) = x * column 0 + y * column 1 + h * column 2, in float.

/// A style's 3x3 matrix, column by column: where a map x unit goes, a y unit, and the depth direction.
using Basis = std::array<float, 9>;
using Vertex = std::array<float, 3>;
using Colour = std::array<float, 4>;
/// (min x, max x, min y, max y, min z, max z); a box of no point keeps +/-3.4028235e38.
using Bounds = std::array<float, 6>;
using Bytes = std::vector<std::uint8_t>;

/// A polygon extruded between two heights: 4n vertices (top, bottom, and a copy of each so every
/// side quad carries its own colour), then at the top the points where its rings cross, the side
/// triangles and the top cap's triangles.
struct Extrusion {
    std::vector<std::uint32_t> sideIndices;
    std::vector<std::uint32_t> capIndices;
    std::vector<Vertex> vertices;
};

Vertex TransformPoint(const Basis& basis, float x, float y, float height);
Bounds EmptyBounds();
std::uint32_t PolygonPointCount(const Geojson::Polygon& polygon);

/// Triangle indices over the polygon's flat point sequence (outer ring and holes); none for an
/// empty polygon. Rings that cross are filled by the even-odd rule: `added` (when given) is
/// replaced by the crossing points, numbered after the sequence; without it the triangles keep to
/// the sequence and cover such a polygon twice where it crosses.
std::vector<std::uint32_t> TriangulateRings(const Geojson::Polygon& polygon,
                                            std::vector<Geojson::Point2>* added = nullptr);

/// A polygon's triangles with the crossing points they add (see `TriangulateRings`).
struct PolygonTriangles {
    std::vector<std::uint32_t> indices;
    std::vector<Geojson::Point2> added;
};
std::vector<PolygonTriangles> TriangulatePolygons(const std::vector<Geojson::Polygon>& polygons);

/// Position bytes (float32 x, y, z) and index bytes (uint32) of several polygons at one height.
struct MeshBytes {
    Bytes positions;
    Bytes indices;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
};

/// Every point of every polygon in order at the height, each polygon's added points after its
/// own; each polygon's indices shifted by the number of points of the polygons before it.
MeshBytes BuildPolygonMeshBytes(const std::vector<Geojson::Polygon>& polygons,
                                const std::vector<PolygonTriangles>& triangles, const Basis& basis,
                                float height);

Bounds PolygonBounds(const Geojson::Polygon& polygon, const Basis& basis, float height);
Bounds PolygonsBounds(const std::vector<Geojson::Polygon>& polygons, const Basis& basis,
                      float height);
Bounds VerticesBounds(const std::vector<Vertex>& vertices);

/**
 * Vertex k of the flat sequence goes to k (top) and n + k (bottom) and again to 2n + k and
 * 3n + k. Each ring of m points gets the quads between its points i and i + 1 (i < m - 1) as the
 * triangles (k, n+k, 2n+k+1) and (n+k, 3n+k+1, 2n+k+1): a ring closes only through its repeated
 * first point. The cap is the triangulation of the polygon at the top; the points it adds where
 * rings cross follow at 4n and up.
 */
Extrusion ExtrudePolygon(const Geojson::Polygon& polygon, const Basis& basis, float top,
                         float bottom);
std::vector<Extrusion> ExtrudePolygons(const std::vector<Geojson::Polygon>& polygons,
                                       const Basis& basis, float top, float bottom);

/// Running vertex totals: 0, then the number of vertices of all extrusions before each one.
std::vector<std::uint32_t> VertexOffsets(const std::vector<Extrusion>& extrusions);
/// Index bytes of every list in order, each index plus its list's offset.
Bytes ConcatIndexLists(const std::vector<const std::vector<std::uint32_t>*>& lists,
                       const std::vector<std::uint32_t>& offsets);
Bytes PositionsToBytes(const std::vector<Vertex>& vertices);
Bytes IndicesToBytes(const std::vector<std::uint32_t>& indices);

/**
 * One colour per vertex: (0, 0, 0, 1) unless a side triangle uses it; a triangle's three vertices
 * get base + s * range (alpha 1), with s = |N . lightDir| for the triangle's unit normal N (the
 * light direction is taken as it is). Later triangles overwrite shared vertices; a trailing
 * incomplete triple is ignored.
 */
std::vector<Colour> ShadeSideFaces(const std::vector<Vertex>& vertices,
                                   const std::vector<std::uint32_t>& indices,
                                   const std::array<float, 3>& lightDir, const Colour& base,
                                   const Colour& range);

/// Each component clamped to [0, 1] and scaled to 255, truncated (not a number gives 255); four
/// bytes per colour, or three without alpha.
Bytes ColorsToBytes(const std::vector<Colour>& colours, bool alpha = true);

} // namespace g2g
