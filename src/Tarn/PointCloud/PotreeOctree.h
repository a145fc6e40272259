#pragma once

#include "Tarn/PointCloud/PointAttributeLayout.h"
#include "Tarn/PointCloud/PotreeNode.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tarn {

class NodeLoader;

/// The node tree of a Potree cloud with its placement and point layout; owns every node.
class PotreeOctree {
public:
    /// The deepest hierarchy a cloud may declare, and the deepest level a node may have: the
    /// point material resolves 31 levels below the root, and a file that claims more (or a
    /// chain of nodes longer than its depth) is damaged.
    static constexpr std::int32_t MAX_DEPTH = 32;

    std::array<double, 3> scale{};
    std::array<double, 3> offset{};
    double spacing = 0.0;
    std::array<double, 3> boundingBoxMin{};
    std::array<double, 3> boundingBoxMax{};
    std::array<double, 3> center{};
    std::int32_t depth = 0; ///< nodes deeper than this level (or MAX_DEPTH) are not built
    PotreeNode* root = nullptr;
    std::vector<std::unique_ptr<PotreeNode>> nodes; ///< in creation order
    std::int32_t nextNodeId = 0;
    PointAttributeLayout layout;
    NodeLoader* loader = nullptr; ///< not owned

    /// A new node of this octree with the next id, appended to `nodes`.
    PotreeNode* createNode() {
        nodes.push_back(std::make_unique<PotreeNode>());
        PotreeNode* node = nodes.back().get();
        node->id = nextNodeId++;
        node->octree = this;
        return node;
    }
};

} // namespace Tarn
