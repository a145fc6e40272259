#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace Tarn {

namespace Http {
class ThreadPool;
}

/**
 * The tile tree's fixed set of worker threads over one first-in-first-out queue. Tasks enqueued
 * before `start` or once `stop` began are dropped; `stop` lets the queued tasks run, then joins
 * the threads. Every call on the owner's thread; the tasks run on the workers.
 */
class TileWorkerPool {
public:
    TileWorkerPool();
    ~TileWorkerPool();
    TileWorkerPool(const TileWorkerPool&) = delete;
    TileWorkerPool& operator=(const TileWorkerPool&) = delete;

    void start(unsigned threads);
    /// False when the task was dropped.
    bool enqueue(std::function<void()> task);
    void stop();

private:
    std::unique_ptr<Http::ThreadPool> mThreads;
    std::atomic<bool> mStopping{true};
};

} // namespace Tarn
