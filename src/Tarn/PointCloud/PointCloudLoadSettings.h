#pragma once

#include <math/vec4.h>

#include <cstdint>

namespace Tarn {

/// How a point-cloud node loads and draws its points. No padding bytes (the content hash reads
/// them).
struct PointCloudLoadSettings {
    std::uint32_t pointBudget = 2097152;  // most points the GPU buffers hold and draw
    std::uint32_t maxLoadsPerUpdate = 16; // disk reads in one update
    std::uint32_t maxDepth = 9;           // deepest octree level loaded
    bool fitHint = false;      // a new item shows the cloud opaque; not read by the implementations
    bool scaleToBudget = true; // shrink every visible cell's share to the budget
    bool showCellBoxes = false; // draw the cells' bounds through the canvas
    std::uint8_t reserved = 0;
    filament::math::float4 cellBoxColor{0.0f, 1.0f, 0.0f, 0.5f};
};

static_assert(sizeof(PointCloudLoadSettings) == 32, "the content hash reads every byte");

} // namespace Tarn
