#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Http {

/**
 * A fixed set of worker threads taking tasks from one queue in arrival order.
 *
 * `shutdown` (also run by the destructor) stops the pool: it takes no new task, asks the running
 * ones to stop (a transfer running on a worker of a stopping pool ends at its next progress check,
 * one not yet started fails at once), lets the queued tasks run to their end so that every
 * completion callback sees its failed reply, and joins the workers. A program calls it before
 * the objects that completion callbacks write to go away.
 */
class ThreadPool {
public:
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// The process-wide pool that asynchronous requests run on. libcurl is set up before it, so
    /// the library's own clean-up at exit runs after the pool has joined its workers.
    static ThreadPool& Global();
    /// Shuts the process-wide pool down when it was ever made; nothing otherwise.
    static void ShutdownGlobal();
    /// Whether the calling thread is a worker of a pool that is shutting down.
    static bool CurrentStopping();

    /// Queues the task; false, and the task is dropped unrun, once the pool is shutting down.
    bool post(std::function<void()> task);
    void shutdown();
    bool stopping() const { return mStopping.load(); }

private:
    void work();

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    std::atomic<bool> mStopping{false};
    std::mutex mJoinLock;
    std::vector<std::thread> mWorkers;
};

} // namespace Tarn::Http
