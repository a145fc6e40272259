/*
 * Checks how the pool hands out, reclaims and sweeps its slots, judged by slot addresses, by the
 * block, free and live counts, and by the "dtor:" events that a RecordingCommand's destructor
 * writes to its journal. The journal is declared before the pool in each test, so it is destroyed
 * later and still exists when commands left in the pool are destroyed.
 */
#include "Tarn/Studio/Command/CommandPool.h"

#include "TestCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace Tarn::Studio {
namespace {

using Testing::Journal;
using Testing::RecordingCommand;

bool AllZero(const void* at, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(at);
    return std::all_of(p, p + bytes, [](unsigned char b) { return b == 0; });
}

TEST(CommandPool, HandsOutSlotsTopDownAndGrowsByWholeBlocks) {
    Journal journal;
    CommandPool pool;
    EXPECT_EQ(pool.BlockCount(), 0u);

    std::vector<CommandBase*> made;
    // 128 commands fill one block of 512-byte slots exactly, with made[i] at slot 127 - i: made[1]
    // sits at byte 126 * 512 = 64512.
    for (int i = 0; i < 128; ++i) {
        made.push_back(pool.Create<RecordingCommand>(&journal, "c"));
    }
    ASSERT_EQ(pool.BlockCount(), 1u);
    const std::byte* first = pool.BlockStart(0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    // The stack hands out the highest slot first, then the next lower one.
    EXPECT_EQ(reinterpret_cast<const std::byte*>(made[0]), first + 127 * 512);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(made[1]), first + 126 * 512);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(made[127]), first);
    EXPECT_EQ(pool.FreeCount(), 0u);

    // The 129th command makes the pool grow by one block and lies at its highest slot.
    CommandBase* next = pool.Create<RecordingCommand>(&journal, "c");
    ASSERT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<const std::byte*>(next), pool.BlockStart(1) + 127 * 512);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.BlockStart(1)) % 64, 0u);
    EXPECT_EQ(pool.FreeCount(), 127u);
    EXPECT_EQ(pool.LiveCount(), 129u);
    EXPECT_EQ(next->flags, 0u);
}

TEST(CommandPool, ReusesTheMostRecentlyReleasedSlot) {
    Journal journal;
    CommandPool pool;
    CommandBase* a = pool.Create<RecordingCommand>(&journal, "a");
    CommandBase* b = pool.Create<RecordingCommand>(&journal, "b");
    pool.Release(a);
    pool.Release(b);
    // Released slots are reused last in, first out: b went back last, so its slot lies on top and
    // a's comes up next.
    EXPECT_EQ(pool.Create<RecordingCommand>(&journal, "c"), b);
    EXPECT_EQ(pool.Create<RecordingCommand>(&journal, "d"), a);
}

TEST(CommandPool, ReleaseIsIdempotentAndIgnoresForeignCommands) {
    Journal journal;
    CommandPool pool;
    CommandBase* a = pool.Create<RecordingCommand>(&journal, "a");
    // Setting all bits includes kOwnedByBatch, so this shows that Release, unlike dispose, ignores
    // that flag. It also keeps the zero check below from passing on flags that were zero anyway.
    a->flags = 0xFFFFFFFF;
    pool.Release(a);
    EXPECT_EQ(journal.events, std::vector<std::string>{"dtor:a"});
    EXPECT_FALSE(pool.IsLive(a));
    EXPECT_TRUE(AllZero(a, 16)); // dispatch pointer and flags
    const std::size_t freeAfterFirst = pool.FreeCount();

    // Putting the same slot on the free stack twice would later let two commands share it, so the
    // free count must not move.
    pool.Release(a);
    EXPECT_EQ(journal.events.size(), 1u);
    EXPECT_EQ(pool.FreeCount(), freeAfterFirst);
    EXPECT_EQ(pool.LiveCount(), 0u);

    // A command that never came from the pool is left alone.
    RecordingCommand outside(&journal, "outside");
    pool.Release(&outside);
    EXPECT_EQ(journal.events.size(), 1u);
    EXPECT_EQ(pool.FreeCount(), freeAfterFirst);
}

TEST(CommandPool, SweepDestroysEveryLiveCommandAndZeroesItsSlot) {
    Journal journal;
    CommandPool pool;
    std::vector<CommandBase*> made;
    // 130 commands spill two into a second block, so the sweep must reach both. With made[5]
    // already released, 129 destructors remain for it to run.
    for (int i = 0; i < 130; ++i) {
        made.push_back(pool.Create<RecordingCommand>(&journal, std::to_string(i)));
    }
    pool.Release(made[5]);
    journal.Clear();

    pool.Sweep();
    EXPECT_EQ(journal.events.size(), 129u);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.FreeCount(), pool.BlockCount() * CommandPool::kSlotsPerBlock);
    EXPECT_TRUE(AllZero(made[0], 512));
    EXPECT_TRUE(AllZero(made[129], 512));

    // The pool keeps working after a sweep.
    CommandBase* again = pool.Create<RecordingCommand>(&journal, "again");
    EXPECT_TRUE(pool.IsLive(again));
}

TEST(CommandPool, DisposeLeavesBatchOwnedCommandsAlone) {
    Journal journal;
    CommandPool pool;
    CommandBase* a = pool.Create<RecordingCommand>(&journal, "a");
    a->flags |= CommandBase::kOwnedByBatch;
    a->dispose(pool);
    EXPECT_TRUE(pool.IsLive(a));
    // Only this bit changes between the two calls, so it alone decides whether dispose releases
    // the command.
    a->flags &= ~CommandBase::kOwnedByBatch;
    a->dispose(pool);
    EXPECT_FALSE(pool.IsLive(a));
}

} // namespace
} // namespace Tarn::Studio
