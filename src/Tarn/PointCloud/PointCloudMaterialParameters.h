#pragma once

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>

namespace filament {
class MaterialInstance;
}

namespace Tarn {

/**
 * The display settings of a point-cloud node and the material instance they are written into.
 * The record has no padding bytes (the content hash reads its bytes).
 */
struct PointCloudMaterialParameters {
    filament::math::float4 baseColor{1.0f, 1.0f, 1.0f, 1.0f};
    filament::math::float4 highlightColor{1.0f, 0.0f, 0.0f, 1.0f};
    filament::math::float2 clipRangeX{0.0f, 0.0f};
    filament::math::float2 clipRangeY{-2.0f, 2.0f};
    filament::math::float2 clipRangeZ{0.0f, 0.0f};
    filament::math::float2 highlightRange{0.0f, 0.0f};
    filament::math::float2 colormapRange{-300.0f, 300.0f};
    filament::math::float3 clipOffset{0.0f, 0.0f, 0.0f};
    float clipDistance = 65536.0f;
    float pointSize = 1.0f;
    float opacity = 0.1f;
    bool baseColorFactor = false;
    bool colormapFactor = false;
    bool opacityClamp = false;
    bool useRoundedPoint = false;
    bool useTwinkling = false;
    bool useAdaptivePoint = false;
    std::uint8_t reserved[2] = {0, 0};
    filament::MaterialInstance* materialInstance = nullptr; // owned by the node

    /**
     * Writes every parameter the instance's material declares: the colours, the clip distance,
     * the ranges shifted by clipOffset (x and z by their own component; the vertical ranges,
     * highlight and colour map by y), point size, opacity, the factors as 1.0 or 0.0,
     * "opacityClampFactor" (0.0 when clamped), the three switches; last the depth write and
     * depth test, both on only for clamped (opaque) points. Nothing without an instance.
     */
    void apply() const;
};

static_assert(sizeof(PointCloudMaterialParameters) == 112, "the content hash reads every byte");

} // namespace Tarn
