#include "Tarn/Scene/SceneWalk.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/WalkStack.h"

#include <algorithm>

namespace Tarn {

namespace {

// The walk's three-part mask test: screens, group members and layers must each share a bit
// with the visitor's mask.
bool passesMask(const Node& node, const SceneGraphVisitor& visitor) noexcept {
    const std::uint32_t m = node.getVisibilityMask() & (visitor.maskA | visitor.maskB);
    return (m & 0xFFFFu) && (m & 0xFF0000u) && (m & 0xFF000000u);
}

} // namespace

SceneWalk::Shape SceneWalk::shapeOf(const NodeTable& table, const Node& start) noexcept {
    const NodeTable::Instance row = NodeTable::getInstance(start);
    return {&start, row, table.getSubtreeRevision(row), table.getRowMoves()};
}

void SceneWalk::run(Node& start, SceneVisitor& visitor) {
    Context& context = start.getContext();
    const NodeTable& table = *context.getNodeTable();
    const NodeTable::Instance row = NodeTable::getInstance(start);
    mRanInOrder = false;
    if (row == 0) {
        return;
    }
    // Rows stay where they are while destruction is held; nodes destroyed by a visit are
    // skipped with their subtrees.
    Context::DestructionHold hold(context);
    const Shape shape = shapeOf(table, start);
    if (mHasOrder && !(mKept == shape)) {
        mHasOrder = false;
    }
    if (!mHasOrder && mHasSeen && mSeen == shape && mSeenKept) {
        build(table, row);
        mKept = shape;
        mHasOrder = true;
    }
    if (mHasOrder) {
        walkInOrder(table, visitor);
    } else {
        WalkStack stack;
        stack.push(row, 0);
        stack.walk(table, visitor);
    }
    mSeen = shapeOf(table, start);
    mSeenKept = mSeen == shape;
    mHasSeen = true;
}

void SceneWalk::build(const NodeTable& table, NodeTable::Instance start) {
    mOrder.clear();
    mRows.clear();
    // Node::accept's order with every node visited.
    WalkStack stack;
    stack.push(start, 0);
    while (!stack.empty()) {
        const auto [row, depth] = stack.pop();
        mOrder.push_back({table.getNode(row), 0, depth});
        mRows.push_back(row);
        stack.pushChildren(table, row, depth + 1);
    }
    // A subtree ends at the next node no deeper than its top.
    const auto n = std::uint32_t(mOrder.size());
    mScratch.clear();
    for (std::uint32_t k = 0; k < n; ++k) {
        while (!mScratch.empty() && mOrder[mScratch.back()].depth >= mOrder[k].depth) {
            mOrder[mScratch.back()].end = k;
            mScratch.pop_back();
        }
        mScratch.push_back(k);
    }
    for (const std::uint32_t k : mScratch) mOrder[k].end = n;
    mScratch.clear();
}

void SceneWalk::walkInOrder(const NodeTable& table, SceneVisitor& visitor) {
    const Entry* order = mOrder.data();
    const auto n = std::uint32_t(mOrder.size());
    const NodeTable::Instance start = mKept.row;
    // The nodes are read in the walk's order, which is not the order they lie in memory: they
    // start loading a few places ahead.
    constexpr std::uint32_t kAhead = 8;
    mRanInOrder = true;
    for (std::uint32_t k = 0; k < n;) {
        if (k + kAhead < n) __builtin_prefetch(order[k + kAhead].node);
        const Entry& entry = order[k];
        Node& node = *entry.node;
        if (node.hasFlags(Base::FLAG_DESTROYED)) {
            k = entry.end;
            continue;
        }
        visitor.depth = entry.depth;
        if (!passesMask(node, visitor)) {
            k = entry.end;
            continue;
        }
        const bool descend = visitor.visit(node) && !node.hasFlags(Base::FLAG_DESTROYED);
        // Only a node's own update can change the tree in a visit (the rest of it reads the
        // node, turns it toward the camera and gathers its content).
        if ((node.getFlags() & Base::FLAG_OWN_UPDATE) &&
            (table.getSubtreeRevision(start) != mKept.revision ||
             table.getRowMoves() != mKept.moves)) {
            mHasOrder = false;
            resume(table, k, descend, visitor);
            return;
        }
        k = descend ? k + 1 : entry.end;
    }
}

void SceneWalk::resume(const NodeTable& table, std::uint32_t k, bool descend,
                       SceneGraphVisitor& visitor) {
    const Entry* order = mOrder.data();
    WalkStack stack;
    // Node::accept pushed each ancestor's children when it visited the ancestor, before the
    // shape changed: it still holds those after the child on the way to k, the oldest on top.
    for (std::uint32_t a = 0; a != k;) {
        std::uint32_t child = a + 1;
        while (order[child].end <= k) child = order[child].end;
        mScratch.clear();
        for (std::uint32_t c = order[child].end; c < order[a].end; c = order[c].end) {
            mScratch.push_back(c);
        }
        for (auto c = mScratch.rbegin(); c != mScratch.rend(); ++c) {
            stack.push(mRows[*c], order[*c].depth);
        }
        a = child;
    }
    mScratch.clear();
    if (descend) stack.pushChildren(table, mRows[k], order[k].depth + 1);
    stack.walk(table, visitor);
}

} // namespace Tarn
