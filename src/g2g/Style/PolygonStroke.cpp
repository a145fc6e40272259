#include "g2g/Style/PolygonStroke.h"

namespace g2g::Style {

std::vector<MaterialRecord> PolygonStroke::materials() const {
    return {Material(mInnerColor), Material(mStrokeColor)};
}

PolygonPair PolygonStroke::split(const Geojson::Polygon& polygon) const {
    return SplitStrokeBand(polygon, mStrokeWidth, mOpeningMask.get());
}

std::vector<BufferRecord> PolygonStroke::buildBuffers(const Geojson::Polygon& polygon) const {
    const PolygonPair parts = split(polygon);
    std::vector<BufferRecord> buffers;
    buffers.reserve(4);
    appendFlat(buffers, parts.second);
    appendFlat(buffers, parts.first);
    return buffers;
}

std::vector<AccessorRecord> PolygonStroke::accessors() const {
    return {PositionAccessor(0), IndexAccessor(1), PositionAccessor(2), IndexAccessor(3)};
}

std::vector<PrimitiveRecord> PolygonStroke::primitives() const {
    return {{0, -1, 1, 0, 4}, {2, -1, 3, 1, 4}};
}

} // namespace g2g::Style
