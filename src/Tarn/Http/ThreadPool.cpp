#include "Tarn/Http/ThreadPool.h"

namespace Tarn::Http {

ThreadPool::ThreadPool(unsigned threads) {
    if (threads == 0) threads = 1;
    mWorkers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) mWorkers.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mLock);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& worker : mWorkers) worker.join();
}

ThreadPool& ThreadPool::Global() {
    static ThreadPool pool(8);
    return pool;
}

void ThreadPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mLock);
        mTasks.push_back(std::move(task));
    }
    mWake.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mLock);
            mWake.wait(lock, [this] { return mStopping || !mTasks.empty(); });
            if (mTasks.empty()) return; // stopping, and nothing left to do
            task = std::move(mTasks.front());
            mTasks.pop_front();
        }
        task();
    }
}

} // namespace Tarn::Http
