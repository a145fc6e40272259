#pragma once

#include <cstdint>
#include <vector>

namespace TarnBench {

/// What a grid model holds besides its mesh.
struct GridGlbOptions {
    float size = 1.0f;     ///< side length in x and z
    bool bumpy = false;    ///< heights of 0 to 1 in a repeating pattern instead of a flat grid
    bool material = false; ///< a named node and a lit material of its own
};

/// A GLB of one side x side grid mesh: interleaved positions, normals and texture coordinates
/// and 32-bit indices in one buffer.
std::vector<std::uint8_t> MakeGridGlb(int side, const GridGlbOptions& options);

} // namespace TarnBench
