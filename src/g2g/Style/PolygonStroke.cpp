/*
 * Splits a polygon into a band and an inner part, and emits each as a flat mesh through the
 * inherited appendFlat.
 */
#include "g2g/Style/PolygonStroke.h"

namespace g2g::Style {

std::vector<MaterialRecord> PolygonStroke::materials() const {
    return {Material(mInnerColor), Material(mStrokeColor)};
}

PolygonPair PolygonStroke::split(const Geojson::Polygon& polygon) const {
    if (!mOpeningMask || mOpeningMask->empty()) {
        return SplitStrokeBand(polygon, mStrokeWidth, nullptr);
    }
    // A mask that does not meet the polygon's box cannot cut its band.
    const std::array<float, 4> box = RingBoxIndex::OuterBox(polygon);
    std::vector<Ring> near;
    // Only candidates are picked here by box; the cutting is left to SplitStrokeBand, and an empty
    // selection is passed on as an empty list.
    mMaskIndex.select(box[0], box[1], box[2], box[3], near);
    return SplitStrokeBand(polygon, mStrokeWidth, &near);
}

std::vector<BufferRecord> PolygonStroke::buildBuffers(const Geojson::Polygon& polygon) const {
    const PolygonPair parts = split(polygon);
    std::vector<BufferRecord> buffers;
    buffers.reserve(4);
    // The inner part goes first although split returns it second: accessors 0 and 1 and material 0
    // belong to it.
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
