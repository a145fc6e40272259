#pragma once

#include <cstdint>

namespace gltfio {

/**
 * Finds the position in a model asset's entity list of the entity that the glTF loader made for
 * a glTF node (by the node's index in the file). The base knows no node and answers -1.
 */
class NodeIndexMap {
public:
    virtual std::int32_t IndexOf(int node) const { return -1; }

protected:
    ~NodeIndexMap() = default; // never deleted through this interface
};

} // namespace gltfio
