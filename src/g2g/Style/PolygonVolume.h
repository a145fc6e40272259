#pragma once

#include "g2g/Style/ExtrudedSides.h"
#include "g2g/Style/PolygonFill.h"

namespace g2g::Style {

/**
 * The whole polygon raised from extrusionBottom to extrusionTop: a top in innerColor and sides
 * shaded by the light direction. Buffers: positions, top indices, side indices, side colours;
 * primitives: the top (material 0), the sides with vertex colours (material 1, white).
 */
class PolygonVolume : public PolygonFill, public ExtrudedSides {
public:
    std::vector<MaterialRecord> materials() const override;
    std::vector<BufferRecord> buildBuffers(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorRecord> accessors() const override;
    std::vector<PrimitiveRecord> primitives() const override;
    int materialCount() const override { return 2; }
    int bufferCount() const override { return 4; }
    int accessorCount() const override { return 4; }
    int primitiveCount() const override { return 2; }
};

} // namespace g2g::Style
