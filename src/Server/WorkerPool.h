#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server {

/**
 * The connection threads of the server: a thread is started when a connection arrives and none
 * is free, up to a maximum; beyond it connections wait their turn. A connection holds its thread
 * while it is open, so a few idle or slow clients leave threads for everyone else, and the
 * connection limits (ConnectionStream) bound how long any client can hold one.
 */
class WorkerPool : public httplib::TaskQueue {
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool() override;

    void enqueue(std::function<void()> task) override;
    /// Lets queued tasks finish and joins every thread.
    void shutdown() override;

private:
    void work();

    const int mMaxThreads;
    std::mutex mMutex;
    std::condition_variable mReady;
    std::deque<std::function<void()>> mTasks; // guarded by mMutex
    std::vector<std::thread> mThreads;        // guarded by mMutex
    int mIdle = 0;                            // guarded by mMutex
    bool mStopping = false;                   // guarded by mMutex
};

} // namespace Tarn::Server
