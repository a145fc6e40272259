#pragma once

#include <cstdint>
#include <memory>

#include "g2g/Style/PolygonStyle.h"

namespace g2g {
namespace Geojson {
class Document;
}
} // namespace g2g

namespace g2g::Style {

/**
 * The style of layer index layer from its descriptor in the published ConverterConfig, or null
 * for an index outside the style table or a kind outside Fill, Stroke, Wall and Volume. Stroke
 * and wall styles get the layer's opening masks (half the door width long on each side of a graph
 * node, 1.1 stroke widths wide); wall and volume styles take the descriptor's light direction
 * with its components in reverse order, and rise from the layer's depth offset.
 */
std::unique_ptr<PolygonStyle> MakePolygonStyle(const Geojson::Document& collection,
                                               std::int32_t layer);

} // namespace g2g::Style
