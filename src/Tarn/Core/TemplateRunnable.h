#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Tarn/Core/TemplateBlockPool.h"

namespace Tarn {

class RunnableQueue;

/**
 * A pooled piece of work for the frame loop: a small callable with its timing, posted into the
 * RunnableQueue of a frame phase.
 *
 *     auto* r = TemplateRunnable<>::create([this] { refresh(); }, true);
 *     queue.post(r);
 *
 * Records come from one process-wide block pool and are all zeros when taken from it. The
 * callable's captures are copied into the record, so they must be trivially copyable and fit in
 * StorageSize bytes (pointers and plain values; no strings or smart pointers). A callable may
 * take the record itself (`[](TemplateRunnable<>& self) {...}`) to read its flags or interval.
 * A callable must not throw: an exception that leaves it ends the program.
 */
template <std::size_t StorageSize = 40> struct alignas(64) TemplateRunnable {
    using Invoker = void (*)(TemplateRunnable* record) noexcept;

    /// Flag bit 0: the runnable leaves its queue and returns to the pool after it has run. The
    /// other bits of the low byte are free for the poster and ignored by the queue.
    static constexpr std::uint16_t kOneShot = 0x1;

    unsigned char storage[StorageSize]; // the callable's captures
    Invoker invoker;
    std::uint16_t flags;
    float interval; // seconds; 0 or less: due at every run of its queue
    float elapsed;  // seconds accumulated since the runnable last became due

    /// Takes a record from the pool and fills it with the callable, the one-shot flag and the
    /// interval in seconds. The record is ready to be posted.
    template <typename F> static TemplateRunnable* create(const F& callable, bool oneShot = false,
                                                          float interval = 0.0f) {
        static_assert(std::is_trivially_copyable_v<F>,
                      "runnable captures must be trivially copyable");
        static_assert(sizeof(F) <= StorageSize, "runnable captures are too large");
        static_assert(alignof(F) <= 64, "runnable captures are over-aligned");
        static_assert(std::is_invocable_v<F&, TemplateRunnable&> || std::is_invocable_v<F&>,
                      "a runnable is called with no argument or with its record");
        TemplateRunnable* record = Pool().acquire();
        if constexpr (!std::is_empty_v<F>) std::memcpy(record->storage, &callable, sizeof(F));
        record->invoker = &invokeCallable<F>;
        if (oneShot) record->flags |= kOneShot;
        record->interval = interval;
        return record;
    }

    /// Runs the work.
    void invoke() noexcept { invoker(this); }

    bool isOneShot() const { return (flags & kOneShot) != 0; }

private:
    friend class RunnableQueue;

    template <typename F> static void invokeCallable(TemplateRunnable* record) noexcept {
        F& callable = *reinterpret_cast<F*>(record->storage);
        if constexpr (std::is_invocable_v<F&, TemplateRunnable&>) {
            callable(*record);
        } else {
            callable();
        }
    }

    static void zero(TemplateRunnable* record) { std::memset(record, 0, sizeof(TemplateRunnable)); }

    /// The process-wide runnable pool, created on first use (thread-safe). It is never destroyed,
    /// so a queue or thread that still holds runnables at process exit cannot reach a freed pool.
    static TemplateBlockPool<TemplateRunnable>& Pool() {
        static auto* pool = new TemplateBlockPool<TemplateRunnable>(&zero, nullptr, &zero, nullptr);
        return *pool;
    }
};

static_assert(sizeof(TemplateRunnable<>) == 64);
static_assert(alignof(TemplateRunnable<>) == 64);
static_assert(std::is_trivially_copyable_v<TemplateRunnable<>>);

} // namespace Tarn
