#include "Server/WorkerPool.h"

#include <algorithm>

namespace Tarn::Server {

WorkerPool::WorkerPool(int maxThreads) : mMaxThreads(std::max(maxThreads, 1)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> task) {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    if (mIdle == 0 && static_cast<int>(mThreads.size()) < mMaxThreads) {
        mThreads.emplace_back([this] { work(); });
    } else {
        mReady.notify_one();
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mMutex);
    while (true) {
        ++mIdle;
        mReady.wait(lock, [this] { return mStopping || !mTasks.empty(); });
        --mIdle;
        if (mTasks.empty()) return; // stopping with nothing left
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        threads.swap(mThreads);
    }
    mReady.notify_all();
    for (std::thread& thread : threads) thread.join();
}

} // namespace Tarn::Server
