#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Http {

/**
 * A fixed set of worker threads taking tasks from one queue in arrival order. The destructor
 * lets the running and queued tasks finish, then joins the workers.
 */
class ThreadPool {
public:
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// The process-wide pool that asynchronous requests run on.
    static ThreadPool& Global();

    void post(std::function<void()> task);

private:
    void work();

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};

} // namespace Tarn::Http
