/*
 * Exercises the allocator behind node creation at two levels: raw allocate and release calls
 * checked through addresses and chunk counts, then real nodes made with new and ended through a
 * Context. The raw tests rely on odd sizes whose free places nobody else has disturbed, so the
 * order and position of places can be predicted. The chunk count is shared by the whole process,
 * so tests compare it with a value read beforehand, and each gives back what it took.
 */
#include "Tarn/Scene/NodePool.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

using namespace Tarn;

namespace {

// Addresses are compared as integers because subtracting pointers into separate allocations is
// undefined, and alignment needs a remainder.
std::uintptr_t placeOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Sizes no node class of the engine has, so that earlier tests left no free places in them.
constexpr std::size_t kPoolOddSize = 944;  // 59 * 16
constexpr std::size_t kPoolLineSize = 960; // 15 * 64

struct PoolLargeNode : Node {
    explicit PoolLargeNode(Context& context) : Node(context) {
        std::memset(payload, 0x5A, sizeof(payload));
    }
    // Twice the pool's limit, so the node's size exceeds kLargest whatever Node itself measures.
    unsigned char payload[2 * NodePool::kLargest];
};

struct alignas(128) PoolAlignedNode : Node {
    using Node::Node;
    double value = 1.0;
};

struct PoolThrowingNode : Node {
    // The Node base is already complete when this throws, so the language runs its destructor and
    // then the operator delete matching the new.
    explicit PoolThrowingNode(Context& context) : Node(context) { throw 7; }
};

class NodePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running.
        if (!NodePool::isPooled(sizeof(Node))) GTEST_SKIP() << "nodes use the general heap here";
    }
    Context context{nullptr, Context::BACKEND_NOOP};
};

} // namespace

TEST_F(NodePoolTest, NodesOfOneSizeLieSideBySideInTheOrderTheyWereMade) {
    for (const std::size_t size : {kPoolOddSize, kPoolLineSize}) {
        SCOPED_TRACE(size);
        std::vector<void*> places;
        for (int i = 0; i < 8; ++i) places.push_back(NodePool::allocate(size));
        for (std::size_t i = 1; i < places.size(); ++i) {
            EXPECT_EQ(placeOf(places[i]) - placeOf(places[i - 1]), size);
        }
        for (void* p : places) {
            EXPECT_EQ(placeOf(p) % 16, 0u);
            // 960 is a multiple of 64, so places that start on a 64-byte boundary all stay on one;
            // 944 only guarantees multiples of 16.
            if (size % 64 == 0) {
                EXPECT_EQ(placeOf(p) % 64, 0u);
            }
        }
        for (void* p : places) NodePool::release(p);
    }
}

TEST_F(NodePoolTest, AFreedPlaceIsTakenAgainFirstAndChunksGoBackWhenEmpty) {
    // The size's first chunk, which stays once made.
    NodePool::release(NodePool::allocate(kPoolOddSize));
    const std::size_t before = NodePool::getChunkCount();
    // The first 64 bytes of a chunk hold no place, hence the subtraction; the remainder of the
    // division is unused.
    const std::size_t perChunk = (NodePool::kChunkBytes - 64) / kPoolOddSize;
    // Three chunks' worth, each place written with its own pattern.
    std::vector<unsigned char*> places;
    for (std::size_t i = 0; i < 3 * perChunk; ++i) {
        auto* p = static_cast<unsigned char*>(NodePool::allocate(kPoolOddSize));
        // 251 is below 256, so each value fits a byte, and neighbours always differ. An overlap
        // would therefore show in the first or last byte checked below.
        std::memset(p, int(i % 251), kPoolOddSize);
        places.push_back(p);
    }
    // The chunk counted in before was empty and takes the first third, so only two more are
    // needed.
    EXPECT_EQ(NodePool::getChunkCount(), before + 2);
    EXPECT_EQ(std::set<unsigned char*>(places.begin(), places.end()).size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_EQ(places[i][0], i % 251) << i;
        ASSERT_EQ(places[i][kPoolOddSize - 1], i % 251) << i;
    }
    // Index perChunk + 5 lies past the first chunk's worth. Since the same address must come back,
    // places still lists every live place once and the release loop frees none twice.
    unsigned char* freed = places[perChunk + 5];
    NodePool::release(freed);
    EXPECT_EQ(NodePool::allocate(kPoolOddSize), freed);
    // Every node gone: one chunk of the size stays for the next node, filled from its front.
    for (unsigned char* p : places) NodePool::release(p);
    EXPECT_EQ(NodePool::getChunkCount(), before);
    void* again = NodePool::allocate(kPoolOddSize);
    void* next = NodePool::allocate(kPoolOddSize);
    EXPECT_EQ(placeOf(next) - placeOf(again), kPoolOddSize);
    // A remainder of 64 shows both that chunks are aligned to their own size and that filling
    // restarts at the first place.
    EXPECT_EQ(placeOf(again) % NodePool::kChunkBytes, 64u);
    NodePool::release(again);
    NodePool::release(next);
    EXPECT_EQ(NodePool::getChunkCount(), before);
}

TEST_F(NodePoolTest, ThreadsTakeAndGiveBackPlacesAtOnce) {
    // Engine objects may be made and ended on any thread: no place is handed out twice.
    constexpr int kThreads = 4;
    constexpr int kPlaces = 3000;
    // Sized before the threads start, so the outer vector never reallocates; each thread touches
    // only its own element and needs no lock.
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &kept] {
            for (int i = 0; i < kPlaces; ++i) {
                auto* p = static_cast<int*>(NodePool::allocate(kPoolOddSize));
                *p = t * kPlaces + i;
                // Mixing releases with allocations makes freed places circulate while other
                // threads are taking theirs.
                if (i % 3 == 0) {
                    NodePool::release(p);
                } else {
                    kept[t].push_back(p);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<void*> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (void* p : kept[t]) {
            distinct.insert(p);
            const int value = *static_cast<int*>(p);
            // Each thread writes its own range, so the division recovers the writer: thread 3 with
            // i = 2999 stores 11999, and 11999 / 3000 = 3. A place shared by two threads could
            // show the wrong one.
            EXPECT_EQ(value / kPlaces, t);
        }
    }
    // Of 3000 places per thread, 1000 have i divisible by 3 and are released, leaving 4 * 2000 =
    // 8000 distinct ones.
    EXPECT_EQ(distinct.size(), std::size_t(kThreads) * (kPlaces - kPlaces / 3));
    for (void* p : distinct) NodePool::release(p);
}

TEST_F(NodePoolTest, LargeAndOveralignedNodesUseTheGeneralHeap) {
    EXPECT_FALSE(NodePool::isPooled(NodePool::kLargest + 1));
    EXPECT_FALSE(NodePool::isPooled(0));
    const std::size_t before = NodePool::getChunkCount();
    auto* large = new PoolLargeNode(context);
    auto* aligned = new PoolAlignedNode(context);
    EXPECT_EQ(placeOf(aligned) % 128, 0u);
    EXPECT_EQ(large->payload[sizeof(large->payload) - 1], 0x5A);
    EXPECT_EQ(NodePool::getChunkCount(), before);
    // Both end through the context as any node does.
    context.destroy(large);
    context.destroy(aligned);
    EXPECT_EQ(NodePool::getChunkCount(), before);
}

TEST_F(NodePoolTest, NodesMadeAndEndedInEveryWayGiveTheirMemoryBack) {
    std::vector<Node*> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.push_back(new Node(context));
        // Builds a tree of four children per node: node 99 hangs below (99 - 1) / 4 = 24, and
        // nodes 1 to 4 below node 0.
        if (i > 0) nodes.back()->setParent(nodes[(i - 1) / 4]);
    }
    EXPECT_EQ(std::set<Node*>(nodes.begin(), nodes.end()).size(), nodes.size());
    EXPECT_EQ(nodes[99]->getParent(), nodes[24]);
    EXPECT_EQ(nodes[0]->getChildCount(), 4u);
    // Made without exceptions (as the gizmo is).
    Node* quiet = new (std::nothrow) Node(context);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->getParent(), nullptr);
    // Read while the hundred nodes and quiet are all alive, so destroying them must lower it by
    // 101.
    const std::size_t rows = context.getNodeTable()->size();
    context.destroy(quiet);
    // Runs in creation order, so parents go before their children.
    for (Node* node : nodes) context.destroy(node);
    EXPECT_EQ(context.getNodeTable()->size(), rows - 101);

    // A node whose construction fails gives its place back: the last freed place is the next
    // one taken, before and after the failure.
    void* place = NodePool::allocate(sizeof(PoolThrowingNode));
    NodePool::release(place);
    EXPECT_THROW(new PoolThrowingNode(context), int);
    void* again = NodePool::allocate(sizeof(PoolThrowingNode));
    EXPECT_EQ(again, place);
    NodePool::release(again);
    // Unchanged since the check above: the failed construction left no row behind either.
    EXPECT_EQ(context.getNodeTable()->size(), rows - 101);
}
