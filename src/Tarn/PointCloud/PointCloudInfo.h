#pragma once

#include <math/vec3.h>

#include <cstdint>

namespace Tarn {

/// What a point-cloud node knows of its loaded data; zeroed by every load.
struct PointCloudInfo {
    filament::math::float3 bMax{0.0f};
    filament::math::float3 bMin{0.0f};
    filament::math::float3 center{0.0f};
    filament::math::float3 bUnit{0.0f}; // size of one cell
    filament::math::float3 bSize{0.0f}; // a grid file's "bSize"
    float radius = 0.0f;                // length of bMax - center
    filament::math::int3 fileVersion{0};
    filament::math::int3 sections{0}; // cells per axis
    std::uint32_t colored = 0;
    std::uint64_t totalPoints = 0;
};

} // namespace Tarn
