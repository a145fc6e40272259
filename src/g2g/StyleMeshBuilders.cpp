/*
 * Turns polygons into vertices, indices and colours, and those into the byte arrays that glTF
 * buffers hold. Flat shapes are triangulated and written straight to bytes; extrusions stay as
 * vertex and index lists so that several can be joined first. Throughout, a polygon's points are
 * numbered ring after ring in stored order, and points added by the triangulation come after them.
 * Triangle indices depend on this numbering, so each function that lays out vertices has to keep
 * it.
 */
#include "g2g/StyleMeshBuilders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Tarn/Core/PolygonTriangulator.h"

namespace g2g {

namespace {
// Copies the value as it lies in memory and moves the cursor past it. There is no range check, so
// the caller must size the array first; the type alone decides how many bytes are written.
template <typename T> void Put(Bytes& bytes, std::size_t& at, const T& value) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    at += sizeof(T);
}

void Extend(Bounds& bounds, const Vertex& v) {
    for (int c = 0; c < 3; ++c) {
        bounds[2 * c] = std::min(bounds[2 * c], v[c]);
        bounds[2 * c + 1] = std::max(bounds[2 * c + 1], v[c]);
    }
}

void ExtendByPolygon(Bounds& bounds, const Geojson::Polygon& polygon, const Basis& basis,
                     float height) {
    for (const auto& ring : polygon.rings) {
        for (const Geojson::Point2& p : ring) {
            Extend(bounds, TransformPoint(basis, p.x, p.y, height));
        }
    }
}
} // namespace

// The basis holds three columns one after another: x scales the first, y the second and height the
// third. With the columns (1,0,0), (0,1,0) and (0,0,1) the result is (x, y, height). No
// translation is applied.
Vertex TransformPoint(const Basis& basis, float x, float y, float height) {
    return {x * basis[0] + y * basis[3] + height * basis[6],
            x * basis[1] + y * basis[4] + height * basis[7],
            x * basis[2] + y * basis[5] + height * basis[8]};
}

// An inverted box, with each minimum at the largest float and each maximum at the lowest, so the
// first point replaces both. If no point follows, the box stays inverted.
Bounds EmptyBounds() {
    constexpr float big = std::numeric_limits<float>::max();
    return {big, -big, big, -big, big, -big};
}

std::uint32_t PolygonPointCount(const Geojson::Polygon& polygon) {
    std::size_t count = 0;
    for (const auto& ring : polygon.rings) {
        count += ring.size();
    }
    return static_cast<std::uint32_t>(count);
}

// Returns triangle indices into the polygon's points. Where the triangulation creates new points
// at crossings, they are numbered from the point count upwards and handed out through added, in
// the frame of the ring points. A caller that passes null gets no such points. The list is cleared
// even when the polygon is empty, so a reused one holds nothing stale.
std::vector<std::uint32_t> TriangulateRings(const Geojson::Polygon& polygon,
                                            std::vector<Geojson::Point2>* added) {
    if (added) {
        added->clear();
    }
    const std::uint32_t count = PolygonPointCount(polygon);
    if (count == 0) {
        return {};
    }
    std::vector<Tarn::RingRange> rings;
    rings.reserve(polygon.rings.size());
    std::size_t start = 0;
    for (const auto& ring : polygon.rings) {
        // Start and length count points, not coordinates: rings of 5 and 4 points give {0, 5} and
        // {5, 4}.
        rings.push_back({start, ring.size()});
        start += ring.size();
    }
    std::vector<std::uint32_t> indices;
    std::vector<double> crossings;
    // From the polygon's own coordinates when it has them: its triangles are then the same
    // whatever else the file holds (see Polygon::local); crossing points come back in that frame.
    double dx = 0.0;
    double dy = 0.0;
    if (polygon.local.size() == static_cast<std::size_t>(count) * 2) {
        Tarn::triangulatePolygon(rings, polygon.local.data(), count, 2,
                                 Tarn::PolygonTriangulator::PlaneXY, indices,
                                 added ? &crossings : nullptr);
        // Crossings come back relative to this origin, so it is added again below, in double
        // precision before rounding to float. The other branch already works in the frame of the
        // ring points and leaves both shifts at zero.
        dx = polygon.originX;
        dy = polygon.originY;
    } else {
        std::vector<float> xy;
        xy.reserve(static_cast<std::size_t>(count) * 2);
        for (const auto& ring : polygon.rings) {
            for (const Geojson::Point2& p : ring) {
                xy.push_back(p.x);
                xy.push_back(p.y);
            }
        }
        Tarn::triangulatePolygon(rings, xy.data(), count, 2, Tarn::PolygonTriangulator::PlaneXY,
                                 indices, added ? &crossings : nullptr);
    }
    if (added) {
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            added->push_back({static_cast<float>(crossings[k] + dx),
                              static_cast<float>(crossings[k + 1] + dy)});
        }
    }
    return indices;
}

// The result has one entry per polygon, empty ones included, because BuildPolygonMeshBytes pairs
// the two lists by position.
std::vector<PolygonTriangles> TriangulatePolygons(const std::vector<Geojson::Polygon>& polygons) {
    std::vector<PolygonTriangles> lists(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        lists[i].indices = TriangulateRings(polygons[i], &lists[i].added);
    }
    return lists;
}

// Lays out each polygon's ring points followed by its added points, then moves on to the next
// polygon. The first pass only counts, since the writes go to arrays that must already have their
// full size. A polygon beyond the end of the triangle list still contributes its points, but no
// triangles.
MeshBytes BuildPolygonMeshBytes(const std::vector<Geojson::Polygon>& polygons,
                                const std::vector<PolygonTriangles>& triangles, const Basis& basis,
                                float height) {
    MeshBytes mesh;
    std::size_t points = 0;
    std::size_t indices = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        points += PolygonPointCount(polygons[i]);
        if (i < triangles.size()) {
            points += triangles[i].added.size();
            indices += triangles[i].indices.size();
        }
    }
    mesh.positions.resize(points * 12);
    mesh.indices.resize(indices * 4);
    mesh.vertexCount = static_cast<std::int32_t>(points);
    mesh.indexCount = static_cast<std::int32_t>(indices);
    std::size_t p = 0;
    std::size_t q = 0;
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        for (const auto& ring : polygons[i].rings) {
            for (const Geojson::Point2& point : ring) {
                const Vertex v = TransformPoint(basis, point.x, point.y, height);
                Put(mesh.positions, p, v);
            }
        }
        offset += PolygonPointCount(polygons[i]);
        if (i < triangles.size()) {
            // The number of this polygon's first vertex, as the offset has just moved past its
            // ring points. If the first polygon has 4 points and 1 added point, the second starts
            // at 5 and its index 2 is written as 7.
            const std::uint32_t first = offset - PolygonPointCount(polygons[i]);
            for (const Geojson::Point2& point : triangles[i].added) {
                Put(mesh.positions, p, TransformPoint(basis, point.x, point.y, height));
            }
            for (std::uint32_t index : triangles[i].indices) {
                Put(mesh.indices, q, index + first);
            }
            offset += static_cast<std::uint32_t>(triangles[i].added.size());
        }
    }
    return mesh;
}

Bounds PolygonBounds(const Geojson::Polygon& polygon, const Basis& basis, float height) {
    Bounds bounds = EmptyBounds();
    ExtendByPolygon(bounds, polygon, basis, height);
    return bounds;
}

Bounds PolygonsBounds(const std::vector<Geojson::Polygon>& polygons, const Basis& basis,
                      float height) {
    Bounds bounds = EmptyBounds();
    for (const Geojson::Polygon& polygon : polygons) {
        ExtendByPolygon(bounds, polygon, basis, height);
    }
    return bounds;
}

// Covers whatever it is given, so for an extrusion it spans top and bottom alike.
Bounds VerticesBounds(const std::vector<Vertex>& vertices) {
    Bounds bounds = EmptyBounds();
    for (const Vertex& v : vertices) {
        Extend(bounds, v);
    }
    return bounds;
}

// Stores the n ring points four times: top from 0, bottom from n, top again from 2n and bottom
// again from 3n, with the added cap points from 4n on. The repeats let neighbouring side faces
// have vertices of their own, so each face can carry one flat colour. Only the top gets a cap.
Extrusion ExtrudePolygon(const Geojson::Polygon& polygon, const Basis& basis, float top,
                         float bottom) {
    Extrusion extrusion;
    const std::uint32_t n = PolygonPointCount(polygon);
    extrusion.vertices.resize(static_cast<std::size_t>(n) * 4);
    std::uint32_t k = 0;
    std::size_t sides = 0;
    for (const auto& ring : polygon.rings) {
        // Each edge takes two triangles, so a ring of 5 points needs 24 indices. The size test
        // keeps an empty ring from wrapping around below zero.
        sides += ring.size() > 1 ? (ring.size() - 1) * 6 : 0;
        for (const Geojson::Point2& p : ring) {
            extrusion.vertices[k] = TransformPoint(basis, p.x, p.y, top);
            extrusion.vertices[n + k] = TransformPoint(basis, p.x, p.y, bottom);
            extrusion.vertices[2 * n + k] = extrusion.vertices[k];
            extrusion.vertices[3 * n + k] = extrusion.vertices[n + k];
            ++k;
        }
    }
    extrusion.sideIndices.reserve(sides);
    std::uint32_t start = 0;
    for (const auto& ring : polygon.rings) {
        const auto m = static_cast<std::uint32_t>(ring.size());
        // Joins consecutive points only. The side between last and first point exists only if the
        // ring repeats its first point at the end.
        for (std::uint32_t i = 0; i + 1 < m; ++i) {
            const std::uint32_t c = start + i;
            // An edge takes its start from the first two copies and its end from the other two.
            // With n = 5, edge 0 uses 0, 5, 11 and 5, 16, 11, while edge 1 uses 1, 6, 12 and 6,
            // 17, 12, so they share no vertex. Both triangles of a face wind the same way.
            extrusion.sideIndices.insert(
                    extrusion.sideIndices.end(),
                    {c, n + c, 2 * n + c + 1, n + c, 3 * n + c + 1, 2 * n + c + 1});
        }
        start += m;
    }
    std::vector<Geojson::Point2> added;
    extrusion.capIndices = TriangulateRings(polygon, &added);
    for (const Geojson::Point2& p : added) {
        extrusion.vertices.push_back(TransformPoint(basis, p.x, p.y, top));
    }
    for (std::uint32_t& index : extrusion.capIndices) {
        // With n = 5, the first added point has index 5 and is stored at 20; smaller indices
        // already refer to the first top copy.
        if (index >= n) {
            index += 3 * n; // past the four copies of the rings' points
        }
    }
    return extrusion;
}

std::vector<Extrusion> ExtrudePolygons(const std::vector<Geojson::Polygon>& polygons,
                                       const Basis& basis, float top, float bottom) {
    std::vector<Extrusion> extrusions;
    extrusions.reserve(polygons.size());
    for (const Geojson::Polygon& polygon : polygons) {
        extrusions.push_back(ExtrudePolygon(polygon, basis, top, bottom));
    }
    return extrusions;
}

// A running sum taken before each addition, so extrusions of 20 and 24 vertices give 0 and 20. The
// sizes include added cap points.
std::vector<std::uint32_t> VertexOffsets(const std::vector<Extrusion>& extrusions) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(extrusions.size());
    std::uint32_t total = 0;
    for (const Extrusion& extrusion : extrusions) {
        offsets.push_back(total);
        total += static_cast<std::uint32_t>(extrusion.vertices.size());
    }
    return offsets;
}

// The pointers must not be null. List i is shifted by offset i, and a list without an offset is
// copied unshifted.
Bytes ConcatIndexLists(const std::vector<const std::vector<std::uint32_t>*>& lists,
                       const std::vector<std::uint32_t>& offsets) {
    std::size_t count = 0;
    for (const auto* list : lists) {
        count += list->size();
    }
    Bytes bytes(count * 4);
    std::size_t at = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::uint32_t offset = i < offsets.size() ? offsets[i] : 0;
        for (std::uint32_t index : *lists[i]) {
            Put(bytes, at, index + offset);
        }
    }
    return bytes;
}

Bytes PositionsToBytes(const std::vector<Vertex>& vertices) {
    Bytes bytes(vertices.size() * 12);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes. The single copy relies on a Vertex being exactly three packed floats, 12 bytes.
    if (!vertices.empty()) {
        std::memcpy(bytes.data(), vertices.data(), bytes.size());
    }
    return bytes;
}

Bytes IndicesToBytes(const std::vector<std::uint32_t>& indices) {
    Bytes bytes(indices.size() * 4);
    if (!indices.empty()) {
        std::memcpy(bytes.data(), indices.data(), bytes.size());
    }
    return bytes;
}

// Returns one colour per vertex, so the result can stand beside the positions. Vertices that no
// triangle uses stay opaque black. A vertex shared by triangles keeps the colour of the last one,
// so flat faces need the separate vertices that ExtrudePolygon provides.
std::vector<Colour> ShadeSideFaces(const std::vector<Vertex>& vertices,
                                   const std::vector<std::uint32_t>& indices,
                                   const std::array<float, 3>& lightDir, const Colour& base,
                                   const Colour& range) {
    std::vector<Colour> colours(vertices.size(), Colour{0.0f, 0.0f, 0.0f, 1.0f});
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // The checked access throws on an index outside the vertices, so the unchecked writes
        // below stay within colours, which has the same size.
        const Vertex& v0 = vertices.at(indices[t]);
        const Vertex& v1 = vertices.at(indices[t + 1]);
        const Vertex& v2 = vertices.at(indices[t + 2]);
        const std::array<float, 3> a{v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
        const std::array<float, 3> b{v2[0] - v1[0], v2[1] - v1[1], v2[2] - v1[2]};
        std::array<float, 3> normal{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                    a[0] * b[1] - a[1] * b[0]};
        const float length =
                std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // A triangle with almost no area has no usable direction. Its normal is left near zero
        // instead of being divided by it, which gives roughly the base colour.
        if (length > 1e-8f) {
            for (float& c : normal) {
                c /= length;
            }
        }
        // The absolute value lights both sides of a face equally, so the winding of the ring does
        // not matter. With base 0.5, range 0.5 and a unit light direction at 60 degrees to the
        // normal, s is 0.5 and the channel becomes 0.75.
        const float s = std::fabs(normal[0] * lightDir[0] + normal[1] * lightDir[1] +
                                  normal[2] * lightDir[2]);
        const Colour colour{base[0] + s * range[0], base[1] + s * range[1], base[2] + s * range[2],
                            1.0f};
        colours[indices[t]] = colour;
        colours[indices[t + 1]] = colour;
        colours[indices[t + 2]] = colour;
    }
    return colours;
}

// Writes four bytes per colour with alpha and three without, so the stride of the receiving buffer
// must match the flag.
Bytes ColorsToBytes(const std::vector<Colour>& colours, bool alpha) {
    const std::size_t width = alpha ? 4 : 3;
    Bytes bytes(colours.size() * width);
    std::size_t at = 0;
    for (const Colour& colour : colours) {
        for (std::size_t c = 0; c < width; ++c) {
            const float value = colour[c];
            // NaN is caught first because the clamp would turn it into 0 rather than 255. Other
            // values are limited to 0 to 1 and cut off, not rounded: 0.5 gives 127.5 and is stored
            // as 127.
            bytes[at++] = std::isnan(value)
                                  ? 255
                                  : static_cast<std::uint8_t>(
                                            std::max(0.0f, std::min(value, 1.0f)) * 255.0f);
        }
    }
    return bytes;
}

} // namespace g2g
