#pragma once

#include "Tarn/Scene/NodeTable.h"

#include <cstdint>
#include <vector>

namespace Tarn {

class Node;
struct SceneVisitor;

/**
 * The walk of a scene holder's tree for its visitor, kept from frame to frame. It visits what
 * Node::accept visits, in the same order (depth first, siblings in attachment order), with the
 * same depths, skipping the same subtrees.
 *
 * Most frames walk the tree the last frame walked. The walk keeps the tree's nodes in the walk's
 * order, each with its depth and the end of its subtree: a frame reads one array front to back,
 * skips a subtree in one step and follows no link of the node table. The order is valid while the
 * tree keeps its shape: no node joined or left it and no row moved (the start's subtree revision
 * and the table's row moves, see NodeTable). It is made again for a tree that kept its shape from
 * the end of one walk to the start of the next, and through the whole of that walk; a tree whose
 * shape changes at every frame (between two walks or during them) is walked as Node::accept walks
 * it, without the cost of making an order each time. When a visit changes the shape (only the
 * update of a node whose class has its own can: see Node::getOwnOperations), the walk goes on as
 * Node::accept would from there: with the nodes it would still hold (the later siblings of the
 * visited node and of its ancestors) and the visited node's children as they are now.
 *
 * Main thread only.
 */
class SceneWalk {
public:
    /// Walks start's subtree with the visitor (nothing for a node without a row).
    void run(Node& start, SceneVisitor& visitor);

    /// Whether the last run read the kept order from its first node on.
    bool ranInOrder() const noexcept { return mRanInOrder; }

private:
    // What the kept order depends on.
    struct Shape {
        const Node* start = nullptr;
        NodeTable::Instance row = 0;
        std::uint32_t revision = 0;
        std::uint32_t moves = 0;
        bool operator==(const Shape&) const = default;
    };
    struct Entry {
        Node* node;
        std::uint32_t end; // the position after the node's subtree
        std::uint32_t depth;
    };

    static Shape shapeOf(const NodeTable& table, const Node& start) noexcept;
    void build(const NodeTable& table, NodeTable::Instance start);
    void walkInOrder(const NodeTable& table, SceneVisitor& visitor);
    /// Goes on as Node::accept would after the visit at position k changed the tree's shape.
    void resume(const NodeTable& table, std::uint32_t k, bool descend, SceneGraphVisitor& visitor);

    std::vector<Entry> mOrder;
    std::vector<NodeTable::Instance> mRows; // the rows of mOrder, for resume
    std::vector<std::uint32_t> mScratch;
    Shape mKept; // the shape mOrder was made for
    Shape mSeen; // the shape the last run ended with
    bool mHasOrder = false;
    bool mHasSeen = false;
    bool mSeenKept = false; // the last run ended with the shape it started with
    bool mRanInOrder = false;
};

} // namespace Tarn
