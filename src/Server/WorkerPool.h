#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server {

/**
 * The request threads of the server: a thread is started when a request's head has arrived and
 * none is free, up to a maximum; beyond it requests wait their turn. A request holds its thread
 * while its body is read and its reply written, and the connection limits (ConnectionStream)
 * bound how long any client can hold one; heads and idle connections hold none (HeadReader).
 *
 * The threads of a pool may run at a lower scheduling priority than the thread that made the
 * pool (a higher nice value, on Linux per thread): the pool for the bulk of the work leaves a
 * core to the light requests' threads first whenever both are ready to run.
 */
class WorkerPool {
public:
    /// niceness: how much higher than the process's the threads' nice value is (0: the same).
    explicit WorkerPool(int maxThreads, int niceness = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> task);
    /// Lets queued tasks finish and joins every thread.
    void shutdown();

private:
    void work();

    const int mMaxThreads;
    const int mNiceness;
    std::mutex mMutex;
    std::condition_variable mReady;
    std::deque<std::function<void()>> mTasks; // guarded by mMutex
    std::vector<std::thread> mThreads;        // guarded by mMutex
    int mIdle = 0;                            // guarded by mMutex
    bool mStopping = false;                   // guarded by mMutex
};

} // namespace Tarn::Server
