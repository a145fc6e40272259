/*
 * Runs queued tasks on a fixed set of threads until shutdown. post() and the workers share the
 * queue under mLock, and each worker records its pool in a thread-local pointer, through which
 * code deep inside a task can ask whether to stop.
 */
#include "Tarn/Http/ThreadPool.h"

#include "Tarn/Http/CurlTransfer.h"

namespace Tarn::Http {

namespace {
thread_local const ThreadPool* tCurrentPool = nullptr;
std::atomic<bool> gGlobalMade{false};
} // namespace

ThreadPool::ThreadPool(unsigned threads) {
    if (threads == 0) threads = 1;
    mWorkers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) mWorkers.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() { shutdown(); }

ThreadPool& ThreadPool::Global() {
    static ThreadPool pool((InitializeCurl(), 8u));
    gGlobalMade.store(true);
    return pool;
}

void ThreadPool::ShutdownGlobal() {
    if (gGlobalMade.load()) Global().shutdown();
}

bool ThreadPool::CurrentStopping() { return tCurrentPool != nullptr && tCurrentPool->stopping(); }

bool ThreadPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mLock);
        if (mStopping.load()) return false;
        mTasks.push_back(std::move(task));
    }
    mWake.notify_one();
    return true;
}

void ThreadPool::shutdown() {
    {
        std::lock_guard lock(mLock);
        // Set under the lock so that a worker between testing its wait condition and falling
        // asleep cannot miss the wake-up.
        mStopping.store(true);
    }
    mWake.notify_all();
    // A second caller waits here until the first has joined every worker.
    std::lock_guard join(mJoinLock);
    for (std::thread& worker : mWorkers) {
        // A task may call shutdown() from a worker, which cannot join itself.
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    }
}

void ThreadPool::work() {
    tCurrentPool = this;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mLock);
            mWake.wait(lock, [this] { return mStopping.load() || !mTasks.empty(); });
            if (mTasks.empty()) return; // stopping, and nothing left to do
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        // Runs without the lock, so a task may post further ones.
        task();
    }
}

} // namespace Tarn::Http
