/*
 * Runs queued jobs on worker threads and on threads that wait for a job. run() puts a job at the
 * back of the queue; runOne() takes the front one, calls its function and hands it to finish(),
 * which passes completion up the parent chain. mLock guards the queue and the stop flag and is not
 * held while a job's function runs, so a function may queue more jobs.
 */
#include "Tarn/PointCloud/JobSystem.h"

#include <algorithm>

namespace Tarn {

JobSystem::JobSystem(unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    mThreads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) mThreads.emplace_back([this] { loop(); });
}

JobSystem& JobSystem::shared() {
    static JobSystem jobs;
    return jobs;
}

JobSystem::~JobSystem() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
    }
    mWork.notify_all();
    for (std::thread& thread : mThreads) thread.join();
}

JobSystem::JobHandle JobSystem::create(const JobHandle& parent, std::function<void()> function) {
    auto job = std::make_shared<Job>();
    job->mFunction = std::move(function);
    job->mParent = parent;
    // A child counts from its creation, not from run(): one that is never run keeps its parent
    // from finishing. It must be created before the parent is done.
    if (parent) parent->mPending.fetch_add(1, std::memory_order_relaxed);
    return job;
}

void JobSystem::run(const JobHandle& job) {
    if (!job) return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQueue.push_back(job);
    }
    mWork.notify_one();
}

void JobSystem::finish(Job* job) {
    // fetch_sub returns the old value, so 1 marks the last part. A job with two children stands at
    // 3 and completes on the third decrement, which then counts as one for its own parent.
    while (job && job->mPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Set under the lock so that a waiter between its test and its sleep cannot miss the
            // notification.
            job->mDone.store(true, std::memory_order_release);
        }
        mDone.notify_all();
        Job* parent = job->mParent.get();
        job->mFunction = nullptr;
        job = parent;
    }
}

bool JobSystem::runOne(std::unique_lock<std::mutex>& lock) {
    if (mQueue.empty()) return false;
    JobHandle job = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    bool canceled = false;
    // Canceling a group reaches its descendants through this walk up the parents.
    for (Job* j = job.get(); j && !canceled; j = j->mParent.get()) canceled = j->canceled();
    if (!canceled && job->mFunction) job->mFunction();
    // Skipped jobs are finished as well, or their parents would never be done.
    finish(job.get());
    lock.lock();
    return true;
}

void JobSystem::loop() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        if (runOne(lock)) continue;
        // Tested only when the queue is empty, so queued jobs still run before the destructor's
        // join returns.
        if (mStopping) return;
        mWork.wait(lock);
    }
}

void JobSystem::runAndWait(const JobHandle& job) {
    if (!job) return;
    run(job);
    std::unique_lock<std::mutex> lock(mLock);
    while (!job->mDone.load(std::memory_order_acquire)) {
        if (runOne(lock)) continue;
        mDone.wait(lock,
                   [&] { return job->mDone.load(std::memory_order_acquire) || !mQueue.empty(); });
    }
}

void JobSystem::cancel(const JobHandle& job) {
    if (job) job->mCanceled.store(true, std::memory_order_relaxed);
}

bool JobSystem::isDone(const JobHandle& job) {
    return !job || job->mDone.load(std::memory_order_acquire);
}

void JobSystem::split(const JobHandle& parent, std::size_t begin, std::size_t end,
                      std::size_t grain, int splits,
                      const std::function<void(std::size_t, std::size_t)>& fn) {
    // For [0, 100) and grain 10, this call hands off [0, 50), [50, 75) and [75, 87), which may
    // split again, and itself calls fn(87, 100).
    while (end - begin >= 2 * grain && splits < 12) {
        const std::size_t middle = begin + (end - begin) / 2;
        const int next = ++splits;
        run(create(parent, [this, parent, begin, middle, grain, next, &fn] {
            split(parent, begin, middle, grain, next, fn);
        }));
        begin = middle;
    }
    if (begin < end) fn(begin, end);
}

void JobSystem::parallelFor(std::size_t count, std::size_t grain,
                            const std::function<void(std::size_t, std::size_t)>& fn) {
    grain = std::max<std::size_t>(grain, 1);
    // New ranges are created inside running children of the group, so its count cannot reach zero
    // early. Waiting for the group therefore keeps fn, captured by reference, alive until its last
    // use.
    JobHandle group = create(nullptr);
    JobHandle root = create(
            group, [this, group, count, grain, &fn] { split(group, 0, count, grain, 0, fn); });
    run(root);
    runAndWait(group);
}

} // namespace Tarn
