/*
 * Checks the life of a runnable: create builds a record, post puts it in a queue, and run invokes
 * what is due and hands one-shots back to the pool, which zeroes them. The callables write through
 * pointers to locals of the test, so calls can be counted after a run. Tests with repeating
 * runnables turn them into one-shots before they end, because a repeating one would stay posted.
 * The last test posts from several threads while the main thread runs the queue.
 */
#include "Tarn/Core/RunnableQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Runnable = Tarn::TemplateRunnable<>;

TEST(Runnable, CreateFillsAZeroedRecord) {
    int calls = 0;
    double scale = 2.5;
    int* target = &calls;
    auto* r = Runnable::create([target, scale] { *target += static_cast<int>(scale * 2); }, true,
                               0.25f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r) % 64, 0u);
    EXPECT_EQ(r->flags, Runnable::kOneShot);
    EXPECT_FLOAT_EQ(r->interval, 0.25f);
    EXPECT_EQ(r->elapsed, 0.0f);
    r->invoke();
    // 2.5 * 2 is 5, so both captured values reached the stored callable intact.
    EXPECT_EQ(calls, 5);

    // A callable may take its own record; the poster's flag bits are kept.
    std::uint16_t seen = 0;
    std::uint16_t* out = &seen;
    auto* s = Runnable::create([out](Runnable& self) { *out = self.flags; });
    s->flags |= 0x40;
    s->invoke();
    // The exact match also shows that create, called without further arguments, set no other flag
    // bits such as kOneShot.
    EXPECT_EQ(seen, 0x40);

    // Hand both back through a queue run so the process-wide pool stays balanced.
    Tarn::RunnableQueue queue;
    Tarn::RunnableQueue::RunList list;
    s->flags |= Runnable::kOneShot;
    // The last run has a step of 0, so the 0.25 interval would never come due; an interval of 0 is
    // due on every run.
    r->interval = 0;
    queue.post(r);
    queue.post(s);
    queue.run(list, 0.0f);
}

struct Counter {
    int* runs;
    void operator()() const { ++*runs; }
};

TEST(RunnableQueue, IntervalsAreDueOncePerRunAndKeepTheRemainder) {
    struct Case {
        // With interval 0.5 and step 0.375, elapsed reaches 0.75 on run 2 and keeps 0.25, then
        // 0.625 on run 3 keeps 0.125, and 0.5 on run 4 keeps 0. Runs 5 to 8 repeat this.
        float interval, step;
        std::vector<int> due; // 1-based runs at which the runnable is invoked (out of 8)
        float finalElapsed;
    };
    const Case cases[] = {
            {0.0f, 0.1f, {1, 2, 3, 4, 5, 6, 7, 8}, 0.0f},
            {-1.0f, 0.1f, {1, 2, 3, 4, 5, 6, 7, 8}, 0.0f},
            {0.5f, 0.25f, {2, 4, 6, 8}, 0.0f},
            {0.5f, 0.375f, {2, 3, 4, 6, 7, 8}, 0.0f},
            {0.5f, 1.25f, {1, 2, 3, 4, 5, 6, 7, 8}, 0.0f}, // never more than once per run
            {1.0f, 0.3f, {4, 7}, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " step " << c.step);
        Tarn::RunnableQueue queue;
        Tarn::RunnableQueue::RunList list;
        int runs = 0;
        Runnable* r = Runnable::create(Counter{&runs}, false, c.interval);
        queue.post(r);
        std::vector<int> due;
        for (int i = 1; i <= 8; ++i) {
            int before = runs;
            queue.run(list, c.step);
            ASSERT_LE(runs - before, 1);
            if (runs > before) due.push_back(i);
        }
        EXPECT_EQ(due, c.due);
        if (c.interval > 0) {
            // For interval 0.5 and step 1.25 the result 0 means all whole intervals are dropped:
            // 1.25 leaves 0.25, then 1.5 leaves 0. Taking off one interval per run would let
            // elapsed grow.
            EXPECT_NEAR(r->elapsed, c.finalElapsed, 1e-5f);
        }
        EXPECT_EQ(queue.size(), 1u); // repeating runnables stay posted
        EXPECT_TRUE(list.empty());
        // Let it go back to the pool.
        r->flags |= Runnable::kOneShot;
        r->interval = 0;
        queue.run(list, 0.0f);
    }
}

TEST(RunnableQueue, OneShotsRunOnceAndReturnToThePoolAfterTheWholeRun) {
    Tarn::RunnableQueue queue;
    Tarn::RunnableQueue::RunList list;
    // Each one-shot checks that the other is still intact (not yet zeroed by the pool) when it
    // runs, whatever order the queue picks.
    struct Check {
        // Points to the test's variable, not the record, because b is still null when the check
        // for a is built.
        Runnable** other;
        int* intact;
        void operator()() const {
            if ((*other)->invoker != nullptr) ++*intact;
        }
    };
    Runnable* a = nullptr;
    Runnable* b = nullptr;
    int intact = 0;
    a = Runnable::create(Check{&b, &intact}, true);
    b = Runnable::create(Check{&a, &intact}, true);
    queue.post(a);
    queue.post(b);
    queue.post(a); // a second post changes nothing
    EXPECT_EQ(queue.size(), 2u);
    queue.run(list, 0.016f);
    EXPECT_EQ(intact, 2);
    EXPECT_EQ(queue.size(), 0u);
    // Back in the pool: zeroed by the pool's release hook.
    EXPECT_EQ(a->invoker, nullptr);
    EXPECT_EQ(b->invoker, nullptr);
    // Both one-shots have left the queue, so another run must not raise the count.
    queue.run(list, 0.016f);
    EXPECT_EQ(intact, 2);
}

TEST(RunnableQueue, RunnablePostedDuringARunWaitsForTheNextRun) {
    Tarn::RunnableQueue queue;
    Tarn::RunnableQueue::RunList list;
    struct Poster {
        Tarn::RunnableQueue* queue;
        int* innerRuns;
        // Calls post from inside run, on the same thread, so the queue must accept that while it
        // is invoking.
        void operator()() const { queue->post(Runnable::create(Counter{innerRuns}, true)); }
    };
    int innerRuns = 0;
    queue.post(Runnable::create(Poster{&queue, &innerRuns}, true));
    queue.run(list, 0.0f);
    EXPECT_EQ(innerRuns, 0);
    EXPECT_EQ(queue.size(), 1u);
    queue.run(list, 0.0f);
    EXPECT_EQ(innerRuns, 1);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(RunnableQueue, PostsFromManyThreadsEachRunExactlyOnce) {
    Tarn::RunnableQueue queue;
    Tarn::RunnableQueue::RunList list;
    constexpr int kThreads = 8, kPerThread = 500;
    // One counter per post: thread 3 with i = 7 owns slot 1507. The vector is never resized, so
    // the slot pointers stay valid.
    std::vector<std::atomic<int>> hits(kThreads * kPerThread);
    struct Hit {
        std::atomic<int>* slot;
        void operator()() const { slot->fetch_add(1); }
    };
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                queue.post(Runnable::create(Hit{&hits[t * kPerThread + i]}, true));
            }
            // Counted only after the thread's last post, so once done reaches 8 every post has
            // been made.
            done.fetch_add(1);
        });
    }
    while (done.load() < kThreads) queue.run(list, 0.001f);
    for (auto& thread : threads) thread.join();
    // Picks up runnables posted after the loop's last run had begun.
    queue.run(list, 0.001f);
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
