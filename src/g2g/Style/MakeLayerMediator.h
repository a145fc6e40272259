#pragma once

#include <cstdint>
#include <memory>

#include "g2g/LayerMeshSource.h"

namespace g2g::Style {

/**
 * The converter's layer mesh sources: the mediator over the style MakePolygonStyle makes for the
 * layer (an aggregate when aggregate is set), or null when the layer has no style.
 */
std::unique_ptr<LayerMeshSource> MakeLayerMediator(GltfDocument& document,
                                                   const Geojson::Document& collection,
                                                   std::int32_t layer, bool aggregate);

} // namespace g2g::Style
