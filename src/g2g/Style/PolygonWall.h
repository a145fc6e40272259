#pragma once

#include "g2g/Style/ExtrudedSides.h"
#include "g2g/Style/PolygonStroke.h"

namespace g2g::Style {

/**
 * The stroke band raised into walls from extrusionBottom to extrusionTop, with shaded sides and
 * tops in strokeColor; the floor split into a strip of outlineWidth along the walls in
 * outlineColor and the rest in innerColor. Buffers: floor, strip and wall positions, floor, strip,
 * side and top indices, side colours; primitives: floor, strip, sides (vertex colours), tops.
 */
class PolygonWall : public PolygonStroke, public ExtrudedSides {
public:
    std::vector<MaterialRecord> materials() const override;
    std::vector<BufferRecord> buildBuffers(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorRecord> accessors() const override;
    std::vector<PrimitiveRecord> primitives() const override;
    int materialCount() const override { return 4; }
    int bufferCount() const override { return 8; }
    int accessorCount() const override { return 8; }
    int primitiveCount() const override { return 4; }

    void setOutlineColor(float r, float g, float b, float a) { mOutlineColor = {r, g, b, a}; }
    const Colour& outlineColor() const { return mOutlineColor; }
    void setOutlineWidth(float width) { mOutlineWidth = width; }
    float outlineWidth() const { return mOutlineWidth; }

private:
    Colour mOutlineColor{0.0f, 0.0f, 0.0f, 0.0f};
    float mOutlineWidth = 0.0f;
};

} // namespace g2g::Style
