#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace g2g {

/// One layer of the exported stage as the export dialog chose it.
struct LayerStyleChoice {
    bool enabled = false; ///< the layer gets a style descriptor
    std::int32_t layerIndex =
            0; ///< the index GeoJSON carries in "layerName" and each feature's "layer"
    std::int32_t depthRank =
            -1;            ///< set for enabled layers by RankEnabledLayers: 0 top, negative below
    std::int32_t kind = 1; ///< PolygonStyleKind: 1 Fill, 2 Stroke, 3 Wall, 4 Volume
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f}; ///< linear red, green, blue in 0..1
};

/// The options the editor passes on each GLB export. Their defaults differ from those of
/// ConverterConfig, which keeps the settings of a conversion run without an export.
struct GlbExportOptions {
    float pbrMetallic = 0.0f;
    float pbrRoughness = 1.0f;
    float matAlpha = 1.0f;                           ///< also the alpha of every descriptor colour
    float saturation = 1.0f;                         ///< colour saturation of the descriptors
    std::array<float, 3> lightDir{0.0f, 0.0f, 0.0f}; ///< chosen by the conversion before publishing
    float strokeShade = 0.7f;
    float wallStrokeShade = 0.3f;
    float wallOutlineShade = 0.5f;
    float wallSideMin = 0.6f;
    float wallSideMax = 0.8f;
    float volumeSideMin = 0.6f;
    float volumeSideMax = 0.8f;
    float depthDiff = 0.001f; ///< distance between neighbouring layers, in metres
    std::array<float, 3> depthDirection{0.0f, 1.0f, 0.0f};
    std::array<float, 6> transform{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    float doorWidth = 0.8f;
    float strokeWidth = 0.15f;
    float wallStrokeWidth = 0.2f;
    float wallTop = 1.25f;
    float wallOutlineWidth = 0.05f;
    float volumeTop = 1.25f;
    std::vector<LayerStyleChoice> layers;
};

} // namespace g2g
