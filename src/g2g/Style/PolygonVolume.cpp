/*
 * Extrudes a polygon once and lets the top and the sides share its position buffer, each with an
 * index list of its own. The numbers in accessors and primitives follow the push order in
 * buildBuffers, so the three must change together.
 */
#include "g2g/Style/PolygonVolume.h"

namespace g2g::Style {

std::vector<MaterialRecord> PolygonVolume::materials() const {
    // The second is white because glTF multiplies the base colour by the vertex colour, which
    // carries the shade of the sides.
    return {Material(mInnerColor), Material({1.0f, 1.0f, 1.0f, 1.0f})};
}

std::vector<BufferRecord> PolygonVolume::buildBuffers(const Geojson::Polygon& polygon) const {
    const Extrusion volume = ExtrudePolygon(polygon, mBasis, mExtrusionTop, mExtrusionBottom);
    std::vector<BufferRecord> buffers;
    buffers.reserve(4);
    buffers.push_back(
            PositionBuffer(PositionsToBytes(volume.vertices), VerticesBounds(volume.vertices)));
    buffers.push_back(IndexBuffer(IndicesToBytes(volume.capIndices)));
    buffers.push_back(IndexBuffer(IndicesToBytes(volume.sideIndices)));
    buffers.push_back(ColourBuffer(sideColours(volume)));
    return buffers;
}

std::vector<AccessorRecord> PolygonVolume::accessors() const {
    return {PositionAccessor(0), IndexAccessor(1), IndexAccessor(2), ColourAccessor(3)};
}

std::vector<PrimitiveRecord> PolygonVolume::primitives() const {
    return {{0, -1, 1, 0, 4}, {0, 3, 2, 1, 4}};
}

} // namespace g2g::Style
