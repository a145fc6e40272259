#include "Tarn/Scene/WalkStack.h"

#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/SceneGraphVisitor.h"

#include <algorithm>

namespace Tarn {

void WalkStack::grow() {
    std::vector<Entry> larger(mCapacity * 2);
    std::copy(mData, mData + mSize, larger.begin());
    mHeap.swap(larger);
    mData = mHeap.data();
    mCapacity = mHeap.size();
}

void WalkStack::walk(const NodeTable& table, SceneGraphVisitor& visitor) {
    // The entries deep in the stack are the nodes visited next: a run of leaves pops them in
    // turn, and a node with children comes back to them after its subtree. Their node objects
    // lie wherever they were allocated, so they start loading well before they are visited,
    // and the table's column that leads to them before that.
    constexpr std::size_t kNodeAhead = 8;
    constexpr std::size_t kRowAhead = 16;
    while (!empty()) {
        // Read again at every step: a visit may add rows, which may move the column.
        Node* const* nodes = table.getNodes();
        const NodeTable::Instance* firstChild = table.getFirstChildren();
        if (mSize > kRowAhead) {
            const NodeTable::Instance ahead = below(kRowAhead);
            __builtin_prefetch(nodes + ahead);
            __builtin_prefetch(firstChild + ahead);
        }
        if (mSize > kNodeAhead) __builtin_prefetch(nodes[below(kNodeAhead)]);
        const auto [row, depth] = pop();
        Node* node = nodes[row];
        if (node->hasFlags(Base::FLAG_DESTROYED)) {
            continue;
        }
        const std::uint32_t mask = node->getVisibilityMask() & (visitor.maskA | visitor.maskB);
        visitor.depth = depth;
        if ((mask & 0xFFFFu) && (mask & 0xFF0000u) && (mask & 0xFF000000u) &&
            visitor.visit(*node) && !node->hasFlags(Base::FLAG_DESTROYED)) {
            pushChildren(table, row, depth + 1);
        }
    }
}

} // namespace Tarn
