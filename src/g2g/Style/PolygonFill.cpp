/*
 * Triangulates a polygon into one flat mesh in a single colour. The accessors and the primitive
 * refer to buffers by position, so their numbers must follow the order in which appendFlat pushes.
 */
#include "g2g/Style/PolygonFill.h"

namespace g2g::Style {

std::vector<MaterialRecord> PolygonFill::materials() const { return {Material(mInnerColor)}; }

void PolygonFill::appendFlat(std::vector<BufferRecord>& buffers,
                             const std::vector<Geojson::Polygon>& polygons) const {
    MeshBytes mesh =
            BuildPolygonMeshBytes(polygons, TriangulatePolygons(polygons), mBasis, mDepthOffset);
    // The bounds come from the polygons, not from the moved positions, and use the same basis and
    // depth offset so that they match the mesh.
    buffers.push_back(PositionBuffer(std::move(mesh.positions),
                                     PolygonsBounds(polygons, mBasis, mDepthOffset)));
    buffers.push_back(IndexBuffer(std::move(mesh.indices)));
}

std::vector<BufferRecord> PolygonFill::buildBuffers(const Geojson::Polygon& polygon) const {
    std::vector<BufferRecord> buffers;
    buffers.reserve(2);
    appendFlat(buffers, {polygon});
    return buffers;
}

std::vector<AccessorRecord> PolygonFill::accessors() const {
    return {PositionAccessor(0), IndexAccessor(1)};
}

std::vector<PrimitiveRecord> PolygonFill::primitives() const { return {{0, -1, 1, 0, 4}}; }

} // namespace g2g::Style
