#pragma once

#include <cstddef>
#include <memory>

namespace Tarn {

/**
 * Frees large object graphs on a worker thread of its own, so that the thread done with them
 * goes on at once: the parsed text of a big project file, for example, takes about a second and
 * a half to free at a million items, and nothing waits for that.
 *
 * Once the queue is empty the freed memory is given back to the system (the allocator would keep
 * it amid its heap otherwise).
 *
 * The worker starts with the first post and frees what it is given in posting order. Whatever is
 * still queued when the process ends is freed before the worker stops. Only objects that no other
 * thread touches any more may be posted; their destructors must not need the posting thread.
 *
 * Any thread may post.
 */
class BackgroundRelease {
public:
    static BackgroundRelease& Instance();

    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    /// Takes the object and frees it on the worker; frees it at once when no worker can be
    /// started.
    template <class T> void post(std::unique_ptr<T> object) {
        if (object) {
            post(object.release(), [](void* held) { delete static_cast<T*>(held); });
        }
    }

    /// Waits until everything posted so far is freed.
    void drain();

    /// Objects posted and not yet freed.
    std::size_t pending() const;

private:
    struct State;

    BackgroundRelease();
    ~BackgroundRelease();

    void post(void* object, void (*destroy)(void*));

    std::unique_ptr<State> mState;
};

} // namespace Tarn
