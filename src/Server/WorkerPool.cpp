#include "Server/WorkerPool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Tarn::Server {

WorkerPool::WorkerPool(int maxThreads, int niceness)
    : mMaxThreads(std::max(maxThreads, 1)), mNiceness(std::max(niceness, 0)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> task) {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    // Each idle thread takes one task, counted idle until it has woken: the tasks beyond them
    // need threads of their own.
    if (static_cast<int>(mTasks.size()) > mIdle &&
        static_cast<int>(mThreads.size()) < mMaxThreads) {
        mThreads.emplace_back([this] { work(); });
    } else {
        mReady.notify_one();
    }
}

void WorkerPool::work() {
    if (mNiceness > 0) {
        // The thread's own nice value (Linux keeps one per thread); failing that, it runs at
        // the priority it has.
        const id_t thread = static_cast<id_t>(::gettid());
        errno = 0;
        const int now = ::getpriority(PRIO_PROCESS, thread);
        if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(now + mNiceness, 19));
    }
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
