/*
 * Turns a layer's descriptor from the published ConverterConfig into a configured style object.
 * The kind picks the concrete class, the settings common to all kinds follow, and then the stroke,
 * wall or volume settings are added. SetStroke and SetSides hold the parts that two kinds share.
 */
#include "g2g/Style/MakePolygonStyle.h"

#include "g2g/BuildGltfDocument.h"
#include "g2g/ConverterConfig.h"
#include "g2g/OpeningMasks.h"
#include "g2g/Style/PolygonVolume.h"
#include "g2g/Style/PolygonWall.h"

namespace g2g::Style {

namespace {

// Passes the light components last to first, so a descriptor's (1, 2, 3) is set as (3, 2, 1); the
// colours keep their order.
void SetSides(ExtrudedSides& style, const PolygonStyleDescriptor& d) {
    style.setLightDir(d.lightDir[2], d.lightDir[1], d.lightDir[0]);
    style.setSideBaseColor(d.sideBaseColor[0], d.sideBaseColor[1], d.sideBaseColor[2],
                           d.sideBaseColor[3]);
    style.setSideRangeColor(d.sideRangeColor[0], d.sideRangeColor[1], d.sideRangeColor[2],
                            d.sideRangeColor[3]);
}

// A door width of 1 gives masks reaching 0.5 to each side of the node along the outline. The
// factor 1.1 makes them wider than the band, so a stroke of 0.2 gets a mask width of 0.22 and the
// cut spans the whole band.
void SetStroke(PolygonStroke& style, const Geojson::Document& collection, std::int32_t layer,
               const PolygonStyleDescriptor& d) {
    const float halfDoor = GetConverterConfig().styleDoorWidth * 0.5f;
    const float maskWidth = d.strokeWidth * 1.1f;
    style.setOpeningMask(BuildOpeningMasks(collection, layer, halfDoor, maskWidth));
    style.setStrokeWidth(d.strokeWidth);
}
} // namespace

std::unique_ptr<PolygonStyle> MakePolygonStyle(const Geojson::Document& collection,
                                               std::int32_t layer) {
    const ConverterConfig& config = GetConverterConfig();
    if (layer < 0 || static_cast<std::size_t>(layer) >= config.styleTable.size()) {
        return nullptr;
    }
    const PolygonStyleDescriptor& d = config.styleTable[static_cast<std::size_t>(layer)];
    // Held as PolygonFill, the base that all four kinds share, because setInnerColor is declared
    // there and not needed through PolygonStyle.
    std::unique_ptr<PolygonFill> style;
    switch (d.kind) {
    case POLYGON_STYLE_FILL: style = std::make_unique<PolygonFill>(); break;
    case POLYGON_STYLE_STROKE: style = std::make_unique<PolygonStroke>(); break;
    case POLYGON_STYLE_WALL: style = std::make_unique<PolygonWall>(); break;
    case POLYGON_STYLE_VOLUME: style = std::make_unique<PolygonVolume>(); break;
    default: return nullptr;
    }
    style->setDepthOffset(d.depthOffset);
    style->setBasis(MakeStyleBasis());
    style->setInnerColor(d.innerColor[0], d.innerColor[1], d.innerColor[2], d.innerColor[3]);

    // The casts below are unchecked and hold only because the same d.kind chose the class above; a
    // change to one selection must be made in the other.
    if (d.kind == POLYGON_STYLE_STROKE) {
        auto& stroke = static_cast<PolygonStroke&>(*style);
        stroke.setStrokeColor(d.strokeColor[0], d.strokeColor[1], d.strokeColor[2],
                              d.strokeColor[3]);
        SetStroke(stroke, collection, layer, d);
    } else if (d.kind == POLYGON_STYLE_WALL) {
        auto& wall = static_cast<PolygonWall&>(*style);
        wall.setStrokeColor(d.strokeColor[0], d.strokeColor[1], d.strokeColor[2], d.strokeColor[3]);
        wall.setOutlineColor(d.outlineColor[0], d.outlineColor[1], d.outlineColor[2],
                             d.outlineColor[3]);
        SetSides(wall, d);
        SetStroke(wall, collection, layer, d);
        wall.setOutlineWidth(d.outlineWidth);
        // The bottom is the value also given to setDepthOffset, so the sides start at the layer's
        // own depth.
        wall.setExtrusion(d.extrusionTop, d.depthOffset);
    } else if (d.kind == POLYGON_STYLE_VOLUME) {
        auto& volume = static_cast<PolygonVolume&>(*style);
        SetSides(volume, d);
        volume.setExtrusion(d.extrusionTop, d.depthOffset);
    }
    return style;
}

} // namespace g2g::Style
