#pragma once

#include "Tarn/Scene/NodeTable.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace Tarn {

struct SceneGraphVisitor;

/**
 * The pending nodes of a depth-first walk of the node table, as (row, depth) entries, and the
 * walk that works through them (Node::accept). A few hundred entries live in the object itself
 * (a walk of a deep or wide tree rarely needs more), the rest spills to the heap, so a walk on
 * the call stack allocates nothing. Every walk has its own, so a visit may start another walk.
 */
class WalkStack {
public:
    struct Entry {
        NodeTable::Instance row;
        std::uint32_t depth;
    };

    WalkStack() = default;
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;

    bool empty() const noexcept { return mSize == 0; }
    std::size_t size() const noexcept { return mSize; }
    /// The entry k places below the top (k < size()).
    NodeTable::Instance below(std::size_t k) const noexcept { return mData[mSize - 1 - k].row; }
    Entry pop() noexcept { return mData[--mSize]; }
    void push(NodeTable::Instance row, std::uint32_t depth) {
        if (mSize == mCapacity) grow();
        mData[mSize++] = {row, depth};
    }
    /// Pushes the children of row, the newest first, so that the oldest is popped first.
    void pushChildren(const NodeTable& table, NodeTable::Instance row, std::uint32_t depth) {
        for (NodeTable::Instance c = table.getFirstChild(row); c != 0; c = table.getNext(c)) {
            push(c, depth);
        }
    }

    /// Pops and visits entries until none is left: a node destroyed (Base::FLAG_DESTROYED) or
    /// outside the visitor's mask is skipped with its subtree, and the children of a node whose
    /// visit returned true are pushed once the visit is over. The caller holds destruction.
    void walk(const NodeTable& table, SceneGraphVisitor& visitor);

private:
    void grow();

    Entry mInline[256];
    Entry* mData = mInline;
    std::size_t mSize = 0;
    std::size_t mCapacity = std::size(mInline);
    std::vector<Entry> mHeap;
};

} // namespace Tarn
