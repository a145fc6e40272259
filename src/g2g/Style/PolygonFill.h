#pragma once

#include "g2g/Style/PolygonStyle.h"

namespace g2g::Style {

/// The polygon, flat at depthOffset, in innerColor: buffers positions and indices, one primitive.
class PolygonFill : public PolygonStyle {
public:
    std::vector<MaterialRecord> materials() const override;
    std::vector<BufferRecord> buildBuffers(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorRecord> accessors() const override;
    std::vector<PrimitiveRecord> primitives() const override;
    int materialCount() const override { return 1; }
    int bufferCount() const override { return 2; }
    int accessorCount() const override { return 2; }
    int primitiveCount() const override { return 1; }

    void setInnerColor(float r, float g, float b, float a) { mInnerColor = {r, g, b, a}; }
    const Colour& innerColor() const { return mInnerColor; }

protected:
    /// Positions (with bounds) and indices of polygons flat at depthOffset.
    void appendFlat(std::vector<BufferRecord>& buffers,
                    const std::vector<Geojson::Polygon>& polygons) const;

    Colour mInnerColor{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace g2g::Style
