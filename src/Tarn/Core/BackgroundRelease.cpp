#include "Tarn/Core/BackgroundRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Tarn {

namespace {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

struct BackgroundRelease::State {
    struct Held {
        void* object;
        void (*destroy)(void*);
    };

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable freed;
    std::deque<Held> queue;
    std::size_t busy = 0; // taken from the queue, still being freed
    bool stopping = false;
    std::thread worker;

    void run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) {
                return; // stopping, and nothing left
            }
            const Held held = queue.front();
            queue.pop_front();
            ++busy;
            guard.unlock();
            held.destroy(held.object);
            guard.lock();
            if (queue.empty()) {
                // The allocator keeps freed blocks amid its heap and gives back only its top: a
                // big parsed text freed here would stay resident for good (gigabytes at a
                // million items). Given back before `busy` falls, so that drain() includes it.
                guard.unlock();
                ReturnFreedMemory();
                guard.lock();
            }
            --busy;
            freed.notify_all();
        }
    }
};

BackgroundRelease& BackgroundRelease::Instance() {
    static BackgroundRelease instance;
    return instance;
}

BackgroundRelease::BackgroundRelease() : mState(std::make_unique<State>()) {}

BackgroundRelease::~BackgroundRelease() {
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        mState->stopping = true;
    }
    mState->wake.notify_all();
    if (mState->worker.joinable()) {
        mState->worker.join();
    }
}

void BackgroundRelease::post(void* object, void (*destroy)(void*)) {
    {
        std::lock_guard<std::mutex> guard(mState->lock);
        if (!mState->stopping) {
            if (!mState->worker.joinable()) {
                try {
                    mState->worker = std::thread([state = mState.get()] { state->run(); });
                } catch (const std::system_error&) {
                    // No thread to be had: the caller frees it after all.
                }
            }
            if (mState->worker.joinable()) {
                mState->queue.push_back({object, destroy});
                mState->wake.notify_one();
                return;
            }
        }
    }
    destroy(object);
}

void BackgroundRelease::drain() {
    std::unique_lock<std::mutex> guard(mState->lock);
    mState->freed.wait(guard, [this] { return mState->queue.empty() && mState->busy == 0; });
}

std::size_t BackgroundRelease::pending() const {
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->queue.size() + mState->busy;
}

} // namespace Tarn
