/*
 * Passes pairs of fences from the main thread to a waiting thread and back, and keeps the times
 * measured between them. end() queues a pair in mWaiting, watch() waits on it and returns it
 * through mFinished, and collect() destroys its fences and stores the time. mMutex guards both
 * queues and mStop; the open fence and the stored measures belong to the main thread and need no
 * lock.
 */
#include "Tarn/Scene/FrameCostMeter.h"

#include <filament/Engine.h>
#include <filament/Fence.h>

#include <algorithm>

namespace Tarn {

namespace {

// How long the meter's thread waits on a fence before it looks whether it should stop.
constexpr std::uint64_t kWaitSliceNanoseconds = 50'000'000;

} // namespace

// The engine must outlive the meter, whose destructor still destroys fences through it.
FrameCostMeter::FrameCostMeter(filament::Engine& engine) : mEngine(engine) {}

FrameCostMeter::~FrameCostMeter() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the mutex so that watch() cannot miss it between testing its condition and
        // going to sleep.
        mStop = true;
    }
    mWake.notify_all();
    // A thread busy with a fence sees the stop after its current wait slice of 50 ms at most, then
    // puts its pair in mFinished, where the loop below finds it.
    if (mThread.joinable()) mThread.join();
    // The thread waits on none of the fences now.
    for (const Pair& pair : mWaiting) {
        mEngine.destroy(pair.begin);
        mEngine.destroy(pair.end);
    }
    for (const Finished& finished : mFinished) {
        mEngine.destroy(finished.fences.begin);
        mEngine.destroy(finished.fences.end);
    }
    if (mOpen != nullptr) mEngine.destroy(mOpen);
}

void FrameCostMeter::begin() {
    // A begin without an end is dropped, so the measure starts at the latest begin.
    if (mOpen != nullptr) mEngine.destroy(mOpen);
    mOpen = mEngine.createFence();
}

void FrameCostMeter::end() {
    if (mOpen == nullptr) return;
    filament::Fence* after = mEngine.createFence();
    if (after == nullptr) {
        mEngine.destroy(mOpen);
        mOpen = nullptr;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mWaiting.push_back({mOpen, after});
        // Joinable stays true until the destructor, so one thread serves all pairs.
        if (!mThread.joinable()) mThread = std::thread([this] { watch(); });
    }
    // The queue holds the fence now; left set, the next begin() would destroy it while the thread
    // may be waiting on it.
    mOpen = nullptr;
    mWake.notify_one();
}

void FrameCostMeter::collect() {
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        finished.swap(mFinished);
    }
    for (const Finished& f : finished) {
        mEngine.destroy(f.fences.begin);
        mEngine.destroy(f.fences.end);
        if (!f.measure) continue;
        mMeasures.push_back(*f.measure);
        if (mMeasures.size() > kKept) mMeasures.pop_front();
        ++mCount;
    }
}

std::optional<FrameCostMeter::Duration> FrameCostMeter::cost() {
    // Runs even with a fixed cost, so that finished fences are still destroyed.
    collect();
    if (mFixed) return mFixed;
    // One measure alone may be a first drawing's (its materials built on the way).
    if (mMeasures.size() < 2) return std::nullopt;
    std::vector<Duration> sorted(mMeasures.begin(), mMeasures.end());
    // Five measures give index 2, four give index 1. The partial sort works on a copy because
    // mMeasures must stay in order of age.
    const auto middle = sorted.begin() + std::ptrdiff_t((sorted.size() - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle;
}

bool FrameCostMeter::waitFor(filament::Fence* fence) {
    for (;;) {
        // Not flushed from here: the main thread's frame hands the commands on.
        if (fence->wait(filament::Fence::Mode::DONT_FLUSH, kWaitSliceNanoseconds) ==
            filament::Fence::FenceStatus::CONDITION_SATISFIED)
            return true;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStop) return false;
    }
}

void FrameCostMeter::watch() {
    for (;;) {
        Pair pair;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mWaiting.empty(); });
            // Pairs still queued at a stop are left for the destructor.
            if (mStop) return;
            pair = mWaiting.front();
            mWaiting.pop_front();
        }
        Finished finished{pair, std::nullopt};
        if (waitFor(pair.begin)) {
            const auto began = std::chrono::steady_clock::now();
            if (waitFor(pair.end))
                finished.measure = std::chrono::duration_cast<Duration>(
                        std::chrono::steady_clock::now() - began);
        }
        std::lock_guard<std::mutex> lock(mMutex);
        // The pair goes back even without a measure, since its fences are destroyed on the main
        // thread.
        mFinished.push_back(finished);
        if (mStop) return;
    }
}

} // namespace Tarn
