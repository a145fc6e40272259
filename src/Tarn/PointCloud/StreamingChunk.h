#pragma once

#include <math/vec3.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

namespace Tarn {

/// One chunk file of a cell in the streaming cache, as the converter publishes it.
struct StreamingChunk {
    std::uint32_t index = 0;             // the file's name in its cell folder
    filament::math::double3 center{0.0}; // the cell box
    filament::math::double3 halfExtent{0.0};
    filament::math::float3 centerF{0.0f};
    float radius = 0.0f;  // length of the half extents
    float density = 0.0f; // points over the smaller of the cell volume and 1 (1 for a flat cell)
    std::uint64_t pointCount = 0; // points in the file
};

/// One chunk file written by a batch; `written` false when the writer gave up before it.
struct CellWrite {
    std::uint32_t cellKey = 0;
    std::uint32_t index = 0;
    std::uint64_t pointCount = 0;
    bool written = false;
};

/// Every cell of a source with its chunks in publishing order (position k is file k of the cell).
using CellTable = std::unordered_map<std::uint32_t, std::deque<std::unique_ptr<StreamingChunk>>>;
/// Chunks per cell as of one published batch.
using ChunkCounts = std::unordered_map<std::uint32_t, std::uint64_t>;

} // namespace Tarn
