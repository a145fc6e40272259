// Cost of queuing and flushing commands, and proof that steady-state command traffic does not
// touch the heap: every allocation of the process is counted through the global operator new.

#include "Tarn/Studio/Command/CommandManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so that only the benchmark thread's own allocations are counted.
thread_local std::uint64_t gAllocations = 0;

} // namespace

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Tarn::Studio;

constexpr int kCommands = 100000;

/// A small undoable edit: adds a delta to a counter; merges a newer one of the same counter.
class AddCommand : public CommandBase {
public:
    AddCommand(long* counter, long delta) : mCounter(counter), mDelta(delta) {}
    bool redo() override {
        *mCounter += mDelta;
        return true;
    }
    bool undo() override {
        *mCounter -= mDelta;
        return true;
    }
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mCounter}; }
    bool merge(CommandBase* newer) override {
        auto* other = SameKind<AddCommand>(newer);
        if (other == nullptr) {
            return false;
        }
        mDelta += other->mDelta;
        return true;
    }

private:
    long* mCounter;
    long mDelta;
};

void Report(benchmark::State& state, std::uint64_t allocations) {
    const double commands = double(state.iterations()) * kCommands;
    state.SetItemsProcessed(static_cast<std::int64_t>(commands));
    state.counters["ns_per_cmd"] =
            benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_allocs_per_cmd"] = double(allocations) / commands;
}

/// Runs `round` `warmUps` times to bring the pool and the lists to their working size, then once
/// per iteration, counting the heap allocations of the timed rounds.
template <typename Round>
void RunCounted(benchmark::State& state, int warmUps, Round round, long& counter) {
    for (int i = 0; i < warmUps; ++i) {
        round();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = gAllocations;
        round();
        allocations += gAllocations - before;
    }
    Report(state, allocations);
    benchmark::DoNotOptimize(counter);
}

// 100,000 commands queued in one frame and run by one flush; each becomes a history entry and
// pushes the oldest out of the 32-entry history.
void BM_PushThenFlush(benchmark::State& state) {
    CommandPool pool;
    CommandManager manager(pool, 32);
    long counter = 0;
    auto frame = [&] {
        for (int i = 0; i < kCommands; ++i) {
            manager.Push<AddCommand>(CommandAction::Redo, &counter, 1);
        }
        manager.Flush();
    };
    // Two rounds grow the pool and the lists to their working size (the pending list and the
    // one a flush takes over trade places at every flush).
    RunCounted(state, 2, frame, counter);
}
BENCHMARK(BM_PushThenFlush)->Unit(benchmark::kMillisecond);

// A drag: one command per frame, each flushed at once and merged into the session's entry.
void BM_DragOneCommandPerFlush(benchmark::State& state) {
    CommandPool pool;
    CommandManager manager(pool, 32);
    long counter = 0;
    auto drag = [&] {
        manager.OpenMergeSession();
        for (int i = 0; i < kCommands; ++i) {
            manager.Push<AddCommand>(CommandAction::Redo, &counter, 1);
            manager.Flush();
        }
        manager.CloseMergeSession();
        manager.Flush();
    };
    // Warm up until the history is full, so that trimming has run once as well.
    RunCounted(state, 34, drag, counter);
}
BENCHMARK(BM_DragOneCommandPerFlush)->Unit(benchmark::kMillisecond);

// Frames of 100 separate edits: the history keeps turning over its 32 entries.
void BM_FramesOfHundred(benchmark::State& state) {
    CommandPool pool;
    CommandManager manager(pool, 32);
    long counter = 0;
    auto frames = [&] {
        for (int f = 0; f < kCommands / 100; ++f) {
            for (int i = 0; i < 100; ++i) {
                manager.Push<AddCommand>(CommandAction::Redo, &counter, 1);
            }
            manager.Flush();
        }
    };
    RunCounted(state, 2, frames, counter);
}
BENCHMARK(BM_FramesOfHundred)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
