#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class VertexBuffer;
}

namespace Tarn {

class PotreeOctree;

/// One node of a Potree octree; its octree owns it.
struct PotreeNode {
    static constexpr std::int32_t PROXY = 2; ///< its subtree is described by a chunk of its own

    std::string name; ///< "r", then one child digit per level
    std::array<double, 3> boxMin{};
    std::array<double, 3> boxMax{};
    std::int32_t level = 0;
    std::int32_t nodeType = -1; ///< -1 until the node's record was read
    std::int32_t id = 0;
    std::int32_t childIndex = 0;
    std::int64_t hierarchyByteOffset = 0;
    std::int64_t hierarchyByteSize = 0;
    std::int64_t byteOffset = 0;
    std::int64_t byteSize = 0;
    std::uint64_t numPoints = 0;
    double spacing = 0.0;
    std::array<PotreeNode*, 8> children{};
    PotreeNode* parent = nullptr;
    PotreeOctree* octree = nullptr;

    // Display state of the node.
    filament::VertexBuffer* vertexBuffer = nullptr;
    std::vector<std::uint8_t> vertexData; ///< numPoints records of 16 bytes
    std::int32_t keepAlive = 0;
    bool loaded = false;
    bool loading = false;
    bool uploaded = false;
    bool failed = false; ///< its data could not be read; never tried again
};

} // namespace Tarn
