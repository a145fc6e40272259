#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn {

/**
 * A small pool of worker threads for the background conversion of point clouds.
 *
 * A job holds an optional function and an optional parent; a parent is done when its own
 * function and all its children are done, so a parent without function serves to wait for a
 * group. `runAndWait` lets the waiting thread run queued jobs until the job is done, so nested
 * waits cannot starve the pool. `cancel` marks a job and skips the functions of its jobs that
 * have not started; it does not wait. Jobs are shared handles: a handle that is dropped after
 * `run` leaves the job to the pool.
 */
class JobSystem {
public:
    class Job;
    using JobHandle = std::shared_ptr<Job>;

    /// `threads` 0: one per hardware thread.
    explicit JobSystem(unsigned threads = 0);
    ~JobSystem();

    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;

    /// The process-wide pool (one thread per hardware thread), made on first use.
    static JobSystem& shared();

    JobHandle create(const JobHandle& parent, std::function<void()> function = {});
    void run(const JobHandle& job);
    void runAndWait(const JobHandle& job);
    void cancel(const JobHandle& job);
    static bool isDone(const JobHandle& job);

    /**
     * Calls fn(begin, end) over [0, count): a range of at least 2 x grain items that has been
     * split fewer than 12 times gives its first half to a new job and keeps the second; the
     * calling thread waits for all of them.
     */
    void parallelFor(std::size_t count, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& fn);

    unsigned threadCount() const noexcept { return unsigned(mThreads.size()); }

private:
    void loop();
    bool runOne(std::unique_lock<std::mutex>& lock);
    void finish(Job* job);
    void split(const JobHandle& parent, std::size_t begin, std::size_t end, std::size_t grain,
               int splits, const std::function<void(std::size_t, std::size_t)>& fn);

    std::mutex mLock;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<JobHandle> mQueue;
    std::vector<std::thread> mThreads;
    bool mStopping = false;
};

class JobSystem::Job {
public:
    bool canceled() const noexcept { return mCanceled.load(std::memory_order_relaxed); }

private:
    friend class JobSystem;
    std::function<void()> mFunction;
    JobHandle mParent;
    std::atomic<int> mPending{1}; // its own run plus unfinished children
    std::atomic<bool> mCanceled{false};
    std::atomic<bool> mDone{false};
};

} // namespace Tarn
