#pragma once

#include "Tarn/PointCloud/PotreeContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class Engine;
}

namespace Tarn {

struct PotreeNode;

/// Reads a Potree cloud's hierarchy chunks and node bytes from its container, which stays open
/// for the loader's lifetime. Main thread.
class NodeLoader {
public:
    NodeLoader(filament::Engine* engine, const std::string& path);

    /// Opens the container on the loader's path; false when it is not a Potree container.
    bool open() { return container.open(path); }

    /// Reads the node's hierarchy chunk and adds the subtree it describes; a chunk that cannot
    /// be opened leaves the node as it was.
    void loadHierarchy(PotreeNode& node);

    /**
     * Builds the nodes that a chunk describes, the first record being `node` itself; records
     * are 22 bytes (a partial one at the end is ignored) in breadth-first order. Children that
     * the chunk announces beyond its records are not created.
     */
    static void parseHierarchyChunk(PotreeNode& node, const std::vector<std::uint8_t>& bytes);

    filament::Engine* engine;
    std::string path;
    PotreeContainer container;
};

} // namespace Tarn
