#pragma once

#include <cstdint>

namespace Tarn {

class Node;

/**
 * A visitor of Node::accept, the depth-first walk of a node's subtree.
 *
 * The walk hands every node whose visibility mask matches (maskA | maskB) to visit(), which
 * returns true to descend into the node's children. A node matches when its mask shares a bit
 * with the visitor's mask in each of its three parts: bits 0-15 (screens), bits 16-23 (members
 * of a screen group) and bits 24-31 (layers).
 */
struct SceneGraphVisitor {
    explicit SceneGraphVisitor(std::uint8_t kind = 2, std::uint32_t maskA = 0xFFFFFFFFu,
                               std::uint32_t maskB = 0) noexcept
        : kind(kind), maskA(maskA), maskB(maskB) {}
    virtual ~SceneGraphVisitor() = default;

    /// Returns true to descend into the node's children.
    virtual bool visit(Node& node) = 0;
    /// A hook the walk never calls.
    virtual void hook() {}

    std::uint8_t kind; // not read by the walk
    std::uint32_t maskA;
    std::uint32_t maskB;
    std::uint32_t depth = 0; // written by the walk before each visit (0 for the start node)
};

} // namespace Tarn
