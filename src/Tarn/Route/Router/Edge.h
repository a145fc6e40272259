#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Router {

struct Node;

/// A directed pair of nodes with a weight for each direction. Copied by value (joint lists hold
/// copies; the node pointers are copied, not the nodes).
struct Edge {
    std::string name;
    Node* snode = nullptr;     ///< not owned
    Node* enode = nullptr;     ///< not owned
    std::int32_t linkType = 0; ///< transit kind (connection filters read it)
    float weight = 1.0f;       ///< raw factor snode → enode
    float weight_1 = 1.0f;     ///< raw factor enode → snode
    float length = 0.0f;

    /// Reads "linkType", "width" (into length), "weight" and "weight_1"; a missing key keeps its
    /// value. Throws the JSON library's error on a wrong type.
    void read(const nlohmann::json& object);
};

} // namespace Router
