#pragma once

#include "g2g/OpeningMasks.h"
#include "g2g/RingBoxIndex.h"
#include "g2g/Style/PolygonFill.h"

namespace g2g::Style {

/**
 * A band of strokeWidth along the inside of every ring in strokeColor, open where the opening
 * masks lie, and the rest of the polygon in innerColor, both flat. Buffers: inner positions and
 * indices, band positions and indices; primitives: the inner part (material 0), the band (1).
 */
class PolygonStroke : public PolygonFill {
public:
    std::vector<MaterialRecord> materials() const override;
    std::vector<BufferRecord> buildBuffers(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorRecord> accessors() const override;
    std::vector<PrimitiveRecord> primitives() const override;
    int materialCount() const override { return 2; }
    int bufferCount() const override { return 4; }
    int accessorCount() const override { return 4; }
    int primitiveCount() const override { return 2; }

    void setStrokeWidth(float width) { mStrokeWidth = width; }
    float strokeWidth() const { return mStrokeWidth; }
    void setStrokeColor(float r, float g, float b, float a) { mStrokeColor = {r, g, b, a}; }
    const Colour& strokeColor() const { return mStrokeColor; }
    /// Shares the list (the one held before is released); null counts as no opening.
    void setOpeningMask(OpeningMaskList masks) {
        mOpeningMask = std::move(masks);
        mMaskIndex = RingBoxIndex(mOpeningMask.get());
    }
    const OpeningMaskList& openingMask() const { return mOpeningMask; }

protected:
    /// The band (first) and the inner part (second) of the polygon.
    PolygonPair split(const Geojson::Polygon& polygon) const;

    float mStrokeWidth = 0.0f;
    Colour mStrokeColor{0.0f, 0.0f, 0.0f, 0.0f};
    OpeningMaskList mOpeningMask;
    /// Each polygon is cut only by the masks near it: a layer has a door per room.
    RingBoxIndex mMaskIndex;
};

} // namespace g2g::Style
