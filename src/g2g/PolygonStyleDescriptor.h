#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "g2g/GlbExportOptions.h"

namespace g2g {

enum PolygonStyleKind : std::int32_t {
    POLYGON_STYLE_NONE = 0,
    POLYGON_STYLE_FILL = 1,
    POLYGON_STYLE_STROKE = 2,
    POLYGON_STYLE_WALL = 3,
    POLYGON_STYLE_VOLUME = 4,
};

/**
 * One layer's polygon style. A single record large enough for every kind: Fill reads the head
 * (kind, innerColor, depthOffset); Stroke adds strokeColor and strokeWidth; Wall adds the outline,
 * the light direction, the side colours and the extrusion top; Volume reads the head, lightDir,
 * the side colours and extrusionTop. Colours are RGBA in 0..1. Kind 0 means no style.
 */
struct PolygonStyleDescriptor {
    std::int32_t kind = POLYGON_STYLE_NONE;
    std::array<float, 4> innerColor{};
    float depthOffset = 0.0f; ///< distance along the depth direction of ConverterConfig
    std::array<float, 4> strokeColor{};
    float strokeWidth = 0.0f;
    std::array<float, 4> outlineColor{};
    float outlineWidth = 0.0f;
    std::array<float, 3> lightDir{};
    std::array<float, 4> sideBaseColor{};  ///< side shade with no light
    std::array<float, 4> sideRangeColor{}; ///< added to the base at full light
    float extrusionTop = 0.0f;
};

/// The colour with each channel c moved to (c - m) * saturation + m, m the largest channel.
std::array<float, 3> Saturate(const std::array<float, 3>& colour, float saturation);

/// Ranks the distinct layer indices of the enabled choices: the highest gets 0, the next lower
/// -1 and so on. Disabled choices keep their rank.
void RankEnabledLayers(std::vector<LayerStyleChoice>& choices);

/// Fills the descriptor of one choice under the options; writes nothing for a kind outside 1 to 4.
void MakeStyleDescriptor(const GlbExportOptions& options, const LayerStyleChoice& choice,
                         PolygonStyleDescriptor& descriptor);

/// Replaces the table by one descriptor per element of the settings file's "descriptor" array
/// (kind by its "type" text, "Fill", "Stroke", "Wall", "Volume", anything else 0), the depth offset
/// growing by depthDiff of the process-wide ConverterConfig per index. Raises the JSON library's
/// errors for a missing or mistyped key.
void ReadPolygonStyleTable(std::vector<PolygonStyleDescriptor>& table,
                           const nlohmann::json& descriptors);

} // namespace g2g
