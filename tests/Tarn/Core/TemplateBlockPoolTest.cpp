/*
 * Exercises a pool that hands out records from blocks of 128 and calls optional hooks on create,
 * acquire, release and destroy. The fixture's tests mostly pass hooks that write to a journal
 * reached through a global pointer, then check the order and number of the entries against the
 * pool's own counts. Records go from free to live on acquire and back on release, while clear and
 * destruction end the live ones. The last test runs without hooks and lets several threads compete
 * for the same records.
 */
#include "Tarn/Core/TemplateBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

// The members take 116 bytes, which the alignment rounds up to 128, so neighbours in a block lie
// exactly 128 bytes apart. That is stricter than plain operator new has to honour, so the pool
// must ask for the alignment itself.
struct alignas(128) Record {
    std::uint64_t value;
    std::uint64_t marks;
    char padding[100];
};

// Hooks are plain functions; they leave traces in a per-test journal.
std::vector<std::pair<char, const Record*>>* gJournal = nullptr;
void onCreate(Record* r) { gJournal->push_back({'c', r}); }
void onAcquire(Record* r) {
    gJournal->push_back({'a', r});
    r->marks |= 1;
}
void onRelease(Record* r) {
    gJournal->push_back({'r', r});
    r->marks = 0;
    r->value = 0;
}
void onDestroy(Record* r) { gJournal->push_back({'d', r}); }

class BlockPool : public ::testing::Test {
protected:
    void SetUp() override { gJournal = &journal; }
    // Pools are locals of the test bodies, so they are gone before this runs and their destroy
    // hooks still find the journal.
    void TearDown() override { gJournal = nullptr; }
    std::size_t count(char kind) const {
        return std::count_if(journal.begin(), journal.end(),
                             [kind](const auto& e) { return e.first == kind; });
    }
    std::vector<std::pair<char, const Record*>> journal;
};

TEST_F(BlockPool, HandsOutZeroedAlignedRecordsFromTheEndOfTheFirstBlock) {
    Tarn::TemplateBlockPool<Record> pool(&onCreate, &onAcquire, &onRelease, &onDestroy);
    ASSERT_EQ(pool.blockCount(), 1u);
    // The constructor already makes one block, so all 128 create calls come before the first
    // acquire.
    ASSERT_EQ(count('c'), 128u);
    // The create hook sees the records of a block in address order.
    for (std::size_t i = 1; i < 128; ++i) EXPECT_EQ(journal[i].second, journal[i - 1].second + 1);
    // The first create entry is the lowest address. Records are taken from the back of the free
    // ones, so acquire starts at first + 127 and works down to first.
    const Record* first = journal.front().second;

    std::vector<Record*> taken;
    for (int i = 0; i < 128; ++i) taken.push_back(pool.acquire());
    EXPECT_EQ(taken.front(), first + 127);
    EXPECT_EQ(taken.back(), first);
    EXPECT_EQ(pool.blockCount(), 1u);
    for (Record* r : taken) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r) % 128, 0u);
        EXPECT_EQ(r->value, 0u);
        EXPECT_EQ(r->marks, 1u); // the acquire hook ran
    }

    // The 129th record needs a second block.
    Record* extra = pool.acquire();
    EXPECT_EQ(pool.blockCount(), 2u);
    EXPECT_EQ(count('c'), 256u);
    EXPECT_EQ(std::set<Record*>(taken.begin(), taken.end()).count(extra), 0u);
    EXPECT_EQ(pool.liveCount(), 129u);
    // Two blocks hold 256 records and 129 are live, which leaves 127. The grow below makes it 384
    // - 129 = 255.
    EXPECT_EQ(pool.freeCount(), 127u);

    // Growing ahead of need adds a whole block of free records, created in address order.
    pool.grow();
    EXPECT_EQ(pool.blockCount(), 3u);
    EXPECT_EQ(count('c'), 384u);
    EXPECT_EQ(pool.freeCount(), 255u);
    EXPECT_EQ(pool.liveCount(), 129u);
}

TEST_F(BlockPool, ReleaseIgnoresRecordsItDoesNotHandOut) {
    Tarn::TemplateBlockPool<Record> pool(&onCreate, &onAcquire, &onRelease, &onDestroy);
    Record* r = pool.acquire();
    r->value = 42;
    pool.release(r);
    EXPECT_EQ(r->value, 0u); // release hook
    pool.release(r);         // twice
    Record stranger{};
    pool.release(&stranger); // never handed out
    pool.release(nullptr);
    // Four release calls, one hook call: the repeat, the stranger and the null are dropped before
    // the hook and leave the free count alone.
    EXPECT_EQ(count('r'), 1u);
    EXPECT_EQ(pool.freeCount(), 128u);
    EXPECT_EQ(pool.liveCount(), 0u);
    // The released record is the next one handed out, and only once.
    EXPECT_EQ(pool.acquire(), r);
    // Had the second release queued r again, this acquire would return it to a second holder.
    EXPECT_NE(pool.acquire(), r);
}

TEST_F(BlockPool, ClearAndDestructionDestroyOnlyLiveRecords) {
    {
        Tarn::TemplateBlockPool<Record> pool(&onCreate, &onAcquire, &onRelease, &onDestroy);
        Record* a = pool.acquire();
        Record* b = pool.acquire();
        pool.release(a);
        pool.clear();
        // Only b counts: a had been released, so clear drops its memory without a destroy call.
        // From here on b is only compared, never read.
        ASSERT_EQ(count('d'), 1u);
        EXPECT_EQ(journal.back(), std::make_pair('d', static_cast<const Record*>(b)));
        EXPECT_EQ(pool.blockCount(), 0u);
        EXPECT_EQ(pool.freeCount(), 0u);
        EXPECT_FALSE(pool.isLive(b));

        Record* c = pool.acquire(); // grows again
        EXPECT_EQ(pool.blockCount(), 1u);
        EXPECT_TRUE(pool.isLive(c));
        // Forgets the earlier entries, so that the count after the scope covers the pool's
        // destructor alone.
        journal.clear();
    }
    ASSERT_EQ(count('d'), 1u); // c, at destruction
}

// A release hook that uses its own pool, as the destructor of a stored callable may.
Tarn::TemplateBlockPool<Record>* gReentered = nullptr;
// The value 1 marks the outer record. The nested one carries 2, so its own release passes through
// this hook without nesting further. A pool that ran hooks while holding a non-recursive lock
// would hang at the inner acquire.
void onReleaseReenter(Record* r) {
    if (r->value == 1) {
        r->value = 0;
        Record* other = gReentered->acquire();
        other->value = 2;
        gReentered->release(other);
    }
}

TEST_F(BlockPool, ReleaseHookMayUseItsPool) {
    Tarn::TemplateBlockPool<Record> pool(nullptr, nullptr, &onReleaseReenter, nullptr);
    gReentered = &pool;
    Record* r = pool.acquire();
    r->value = 1;
    pool.release(r);
    gReentered = nullptr;
    EXPECT_EQ(pool.liveCount(), 0u);
    EXPECT_EQ(pool.freeCount(), 128u);
    EXPECT_FALSE(pool.isLive(r));
}

TEST_F(BlockPool, HooksMayBeEmpty) {
    Tarn::TemplateBlockPool<Record> pool;
    Record* r = pool.acquire();
    r->value = 7;
    pool.release(r);
    EXPECT_EQ(r->value, 7u); // no release hook, nothing resets it
    EXPECT_TRUE(journal.empty());
}

TEST(BlockPoolThreads, NoRecordIsHandedOutTwiceAcrossThreads) {
    Tarn::TemplateBlockPool<Record> pool;
    constexpr int kThreads = 8, kRounds = 200, kHeld = 40;
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Record*> held;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kHeld; ++i) {
                    Record* r = pool.acquire();
                    if (r->marks != 0) clashes.fetch_add(1);
                    // Tags run from 1 to 8, so 0 can mean that nobody holds the record. A non-zero
                    // mark on acquire, or a foreign one before release, counts as a clash.
                    r->marks = t + 1;
                    held.push_back(r);
                }
                for (Record* r : held) {
                    if (r->marks != std::uint64_t(t + 1)) clashes.fetch_add(1);
                    // Must come before release, because afterwards another thread may already own
                    // the record.
                    r->marks = 0;
                    pool.release(r);
                }
                held.clear();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(pool.liveCount(), 0u);
    // At most 8 * 40 = 320 records are held at once, but the number of blocks depends on how the
    // threads overlap, so the total is taken from blockCount.
    EXPECT_EQ(pool.freeCount(), pool.blockCount() * 128);
}

} // namespace
