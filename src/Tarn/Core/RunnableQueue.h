#pragma once

#include <mutex>
#include <unordered_set>
#include <vector>

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Core/TemplateRunnable.h"

namespace Tarn {

/**
 * The runnables posted for one frame phase. Any thread may post; the frame loop runs the queue
 * once per frame at its phase, on the main thread:
 *
 *     queue.run(mRunList, deltaSeconds);   // mRunList is reused from frame to frame
 *
 * A runnable with an interval above 0 is due each time the time steps added since it last ran
 * reach the interval (at most once per run; the remainder is kept). A one-shot runnable leaves the
 * queue when it is collected and returns to the pool after the whole run. A repeating runnable
 * stays posted as long as the queue exists; runnables still posted when the queue is destroyed are
 * not returned to the pool.
 *
 * Lock order: the set lock, then the release lock, then the pool's lock.
 */
class RunnableQueue {
public:
    using Runnable = TemplateRunnable<>;
    using RunList = std::vector<Runnable*>;

    RunnableQueue();
    RunnableQueue(const RunnableQueue&) = delete;
    RunnableQueue& operator=(const RunnableQueue&) = delete;

    /// Adds the runnable to the queue; posting it again has no further effect. Any thread.
    void post(Runnable* runnable);

    /// Appends the due runnables to the run list; one-shots among them leave the queue and wait
    /// in the release list.
    void collect(RunList& runList, float timeStep);

    /// Empties the run list, collects, invokes every collected runnable in run-list order outside
    /// the locks (so a runnable may post, also into this queue: it is collected at the next run),
    /// returns the finished one-shots to the pool and empties the run list.
    void run(RunList& runList, float timeStep);

    /// Returns every runnable of the release list to the pool.
    void release();

    /// The number of posted runnables.
    std::size_t size() const;

private:
    std::unordered_set<Runnable*, AddressHash> mRunnables;
    std::vector<Runnable*> mReleaseList;
    mutable std::mutex mSetLock;
    std::mutex mReleaseLock;
};

} // namespace Tarn
