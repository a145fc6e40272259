/*
 * Gathers the due runnables from an unordered set into the caller's run list, invokes them with
 * neither of its locks held, and passes finished one-shots to the pool through a release list.
 */
#include "Tarn/Core/RunnableQueue.h"

#include <cmath>

namespace Tarn {

RunnableQueue::RunnableQueue() {
    mRunnables.max_load_factor(0.5f);
    mRunnables.rehash(16);
    mReleaseList.reserve(16);
}

void RunnableQueue::post(Runnable* runnable) {
    if (!runnable) return;
    std::lock_guard guard(mSetLock);
    mRunnables.insert(runnable);
}

void RunnableQueue::collect(RunList& runList, float timeStep) {
    std::lock_guard guard(mSetLock);
    for (auto it = mRunnables.begin(); it != mRunnables.end();) {
        Runnable* runnable = *it;
        if (runnable->interval > 0.0f) {
            runnable->elapsed += timeStep;
            if (runnable->elapsed < runnable->interval) {
                ++it;
                continue;
            }
            // With an interval of 0.5 and steps of 0.2, elapsed reaches 0.6 at the third step and
            // 0.1 carries over. A single step of 1.7 from zero still gives one run, with 0.2 left.
            runnable->elapsed = std::fmod(runnable->elapsed, runnable->interval);
        }
        runList.push_back(runnable);
        if (runnable->flags & Runnable::kOneShot) {
            it = mRunnables.erase(it);
            std::lock_guard releaseGuard(mReleaseLock);
            mReleaseList.push_back(runnable);
        } else {
            ++it;
        }
    }
}

void RunnableQueue::run(RunList& runList, float timeStep) {
    runList.clear();
    collect(runList, timeStep);
    for (Runnable* runnable : runList) runnable->invoke();
    // The pool's release hook zeroes a record, invoker included, so one-shots may go back only
    // after the loop has called them.
    release();
    runList.clear();
}

void RunnableQueue::release() {
    std::lock_guard guard(mReleaseLock);
    auto& pool = Runnable::Pool();
    for (Runnable* runnable : mReleaseList) pool.release(runnable);
    mReleaseList.clear();
}

std::size_t RunnableQueue::size() const {
    std::lock_guard guard(mSetLock);
    return mRunnables.size();
}

} // namespace Tarn
