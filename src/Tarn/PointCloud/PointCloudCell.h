#pragma once

#include "Tarn/PointCloud/PointRecord.h"

#include <math/vec3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn {

/**
 * One cell of a point grid (a section of an HDF5 grid file, a cell of a whole-file grid): its
 * box, its point count and the points drawn from it. `points` is the first of the cell's
 * points in memory, `loaded` how many there are: a whole-file grid holds all of them (in
 * shuffled order, in a block of the loaded data), an HDF5 grid the prefix of the section's
 * dataset read so far (in `cache`).
 */
struct PointCloudCell {
    std::int32_t id = 0; // cell key + 1
    filament::math::double3 center{0.0};
    filament::math::double3 halfExtent{0.0};
    filament::math::float3 centerF{0.0f};
    float radius = 0.0f;     // length of the half extents
    std::uint32_t count = 0; // points of the cell, at most 2147483648
    float density = 0.0f;    // count per unit of volume
    std::uint32_t round = 0; // streamed chunks: the chunk's place in its cell; every
                             // visible cell's chunk k is read before any chunk k + 1
    std::string name;        // the section's dataset (HDF5 grid files)
    const PointRecord* points = nullptr;
    std::uint64_t loaded = 0;
    std::vector<PointRecord> cache; // HDF5 grid: the prefix read so far
};

/// A cell's part in the current selection of one node: its depth in front of the camera and
/// the number of its points to draw.
struct PointCloudVisibility {
    PointCloudCell* cell = nullptr;
    float depth = 0.0f;
    std::uint32_t allotment = 0;
};

} // namespace Tarn
