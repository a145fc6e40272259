/*
 * Splits a polygon into band, strip and floor, extrudes the band and packs everything into eight
 * buffers. The band may consist of several polygons, whose extrusions are joined into one set of
 * vertices with shifted indices. The order of the pushes in buildBuffers fixes the numbers in
 * accessors, and the order there fixes those in primitives, so a change to one list must be
 * carried through the others.
 */
#include "g2g/Style/PolygonWall.h"

namespace g2g::Style {

std::vector<MaterialRecord> PolygonWall::materials() const {
    return {Material(mInnerColor), Material(mOutlineColor), Material({1.0f, 1.0f, 1.0f, 1.0f}),
            Material(mStrokeColor)};
}

std::vector<BufferRecord> PolygonWall::buildBuffers(const Geojson::Polygon& polygon) const {
    const PolygonPair parts = split(polygon);
    const std::vector<Geojson::Polygon>& band = parts.first;
    // first: the strip within outlineWidth of the band; second: the floor.
    const PolygonPair floor = OffsetPolygonPaths(band, parts.second, mOutlineWidth);
    const std::vector<Extrusion> walls =
            ExtrudePolygons(band, mBasis, mExtrusionTop, mExtrusionBottom);
    const std::vector<std::uint32_t> offsets = VertexOffsets(walls);

    std::vector<BufferRecord> flat;
    flat.reserve(4);
    // Each call adds positions and then indices. The floor goes first although it is second in the
    // pair, so flat holds floor positions, floor indices, strip positions and strip indices, which
    // are regrouped below with positions ahead of indices.
    appendFlat(flat, floor.second);
    appendFlat(flat, floor.first);

    std::size_t vertexCount = 0;
    for (const Extrusion& wall : walls) {
        vertexCount += wall.vertices.size();
    }
    std::vector<Vertex> vertices;
    vertices.reserve(vertexCount);
    std::vector<const std::vector<std::uint32_t>*> sides;
    std::vector<const std::vector<std::uint32_t>*> caps;
    Bytes colours;
    colours.reserve(vertexCount * 4);
    for (const Extrusion& wall : walls) {
        vertices.insert(vertices.end(), wall.vertices.begin(), wall.vertices.end());
        // The pointers refer into walls, which must stay alive and unchanged until the lists are
        // joined below.
        sides.push_back(&wall.sideIndices);
        caps.push_back(&wall.capIndices);
        const Bytes shade = sideColours(wall);
        colours.insert(colours.end(), shade.begin(), shade.end());
    }

    std::vector<BufferRecord> buffers;
    buffers.reserve(8);
    buffers.push_back(std::move(flat[0]));
    buffers.push_back(std::move(flat[2]));
    buffers.push_back(PositionBuffer(PositionsToBytes(vertices), VerticesBounds(vertices)));
    buffers.push_back(std::move(flat[1]));
    buffers.push_back(std::move(flat[3]));
    // Sides and tops index the same joined vertices, so both use the same offsets. These follow
    // the order of walls, as do the vertices and colours gathered in the loop.
    buffers.push_back(IndexBuffer(ConcatIndexLists(sides, offsets)));
    buffers.push_back(IndexBuffer(ConcatIndexLists(caps, offsets)));
    buffers.push_back(ColourBuffer(std::move(colours)));
    return buffers;
}

std::vector<AccessorRecord> PolygonWall::accessors() const {
    return {PositionAccessor(0), PositionAccessor(1), PositionAccessor(2), IndexAccessor(3),
            IndexAccessor(4),    IndexAccessor(5),    IndexAccessor(6),    ColourAccessor(7)};
}

std::vector<PrimitiveRecord> PolygonWall::primitives() const {
    // Sides and tops both read the wall positions (accessor 2), but only the sides take the vertex
    // colours (accessor 7).
    return {{0, -1, 3, 0, 4}, {1, -1, 4, 1, 4}, {2, 7, 5, 2, 4}, {2, -1, 6, 3, 4}};
}

} // namespace g2g::Style
