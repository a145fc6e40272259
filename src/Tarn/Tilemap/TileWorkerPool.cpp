/*
 * Accepts tasks only between start and stop by pairing an owned Http::ThreadPool with a stopping
 * flag; a start after a stop builds a new pool.
 */
#include "Tarn/Tilemap/TileWorkerPool.h"

#include "Tarn/Http/ThreadPool.h"

namespace Tarn {

TileWorkerPool::TileWorkerPool() = default;

TileWorkerPool::~TileWorkerPool() { stop(); }

void TileWorkerPool::start(unsigned threads) {
    if (mThreads) return;
    mThreads = std::make_unique<Http::ThreadPool>(threads);
    mStopping.store(false, std::memory_order_release);
}

bool TileWorkerPool::enqueue(std::function<void()> task) {
    if (mStopping.load(std::memory_order_acquire) || !mThreads) return false;
    mThreads->post(std::move(task));
    return true;
}

void TileWorkerPool::stop() {
    // Raised before the pool goes, so enqueue refuses new tasks while the queue drains.
    mStopping.store(true, std::memory_order_release);
    mThreads.reset(); // runs what is queued, then joins
}

} // namespace Tarn
