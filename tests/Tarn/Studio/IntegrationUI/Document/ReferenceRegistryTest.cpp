/*
 * Checks the registry that hands out one record per object and answers whether an address still
 * holds a live object. Records lie in fixed pages and do not move, so a record can be read after
 * its object has died. The registry is a single shared instance, which is why the fixture clears
 * it around each test.
 */
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"

#include "DocumentTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace Tarn::Studio::IntegrationUI;

namespace {

// Every test starts from an empty registry; no document object lives between tests.
class ReferenceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registry.Clear(); }
    void TearDown() override { registry.Clear(); }
    ReferenceRegistry& registry = ReferenceRegistry::Instance();
};

TEST_F(ReferenceRegistryTest, RecordsFillPagesInOrderAndNeverMove) {
    ReferenceInfo* first = registry.Register(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, registry.PageBegin(0));

    // Record 1,048,576 (counting from 0) is the first of the second page.
    ReferenceInfo* last = nullptr;
    // The first record is already taken, so a full page's worth of further calls puts the last one
    // at the start of page two.
    for (std::size_t i = 1; i <= ReferenceRegistry::kRecordsPerPage; ++i) {
        last = registry.Register(nullptr);
    }
    // A lower bound, because clearing keeps pages and an earlier run may have left more than two.
    ASSERT_GE(registry.PageCount(), 2u);
    EXPECT_EQ(last, registry.PageBegin(1));
    EXPECT_EQ(last->version, 0);
    EXPECT_EQ(last->flags, 0);
    EXPECT_EQ(registry.Count(), ReferenceRegistry::kRecordsPerPage + 1);
    EXPECT_EQ(first, registry.PageBegin(0));

    // Clear keeps the pages: the next record is the first of the first page again, zeroed.
    first->version = 7;
    registry.Clear();
    EXPECT_EQ(registry.Register(nullptr), first);
    EXPECT_EQ(first->version, 0);
    EXPECT_GE(registry.Capacity(), 2 * ReferenceRegistry::kRecordsPerPage);
}

TEST_F(ReferenceRegistryTest, SuspendHandsOutNothingAndResumeClearsOnlyWhenSuspended) {
    int a = 0, b = 0;
    registry.Register(&a);
    const auto count = registry.Count();

    registry.Suspend();
    EXPECT_EQ(registry.Register(&b), nullptr);
    EXPECT_EQ(registry.Count(), count);
    EXPECT_FALSE(registry.Contains(&b));

    registry.Resume();
    EXPECT_FALSE(registry.IsSuspended());
    // Resuming also drops what was registered before the suspension, not just what was refused
    // during it.
    EXPECT_FALSE(registry.Contains(&a));
    EXPECT_EQ(registry.Count(), 0u);

    registry.Register(&a);
    registry.Resume(); // not suspended: nothing is cleared
    EXPECT_TRUE(registry.Contains(&a));
}

TEST_F(ReferenceRegistryTest, LivenessFollowsTheObjectAndItsAddress) {
    // Storage of its own lets the test end the item's life and build another at exactly the same
    // address, so the destructors are called by hand.
    alignas(ModelItem) unsigned char storage[sizeof(ModelItem)];
    auto* item = new (storage) ModelItem();
    ReferenceInfo* oldRecord = item->GetRecord();
    ASSERT_NE(oldRecord, nullptr);
    EXPECT_TRUE(ReferenceInfo::IsAlive(item));

    item->~ModelItem();
    EXPECT_TRUE(oldRecord->IsDisposed());
    ::testing::internal::CaptureStdout();
    // Asking about a disposed object prints a line, whereas null and never registered addresses,
    // tried below, print nothing.
    EXPECT_FALSE(ReferenceInfo::IsAlive(storage));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ReferenceInfo::dispose() -> true\n");

    // A new object at the same address is alive; the old record stays disposed.
    auto* again = new (storage) ModelItem();
    EXPECT_TRUE(ReferenceInfo::IsAlive(again));
    EXPECT_TRUE(oldRecord->IsDisposed());
    again->~ModelItem();

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(ReferenceInfo::IsAlive(nullptr));
    int unknown = 0;
    EXPECT_FALSE(ReferenceInfo::IsAlive(&unknown));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ReferenceRegistryTest, AliveAndVisibleNeedsAShownLiveObject) {
    // A local of the test body, so it is destroyed before TearDown clears the registry that its
    // objects are registered in.
    Testing::ProjectFixture fixture;
    ModelItem* shown = fixture.AddItem<ModelItem>();
    ModelItem* hidden = fixture.AddItem<ModelItem>();
    hidden->setHidden(true);

    EXPECT_FALSE(IsAliveAndVisible(nullptr));
    EXPECT_FALSE(IsAliveAndVisible(hidden));
    EXPECT_TRUE(IsAliveAndVisible(shown));
    EXPECT_FALSE(IsAliveAndActive(hidden));
    EXPECT_TRUE(IsAliveAndActive(shown));
}

} // namespace
