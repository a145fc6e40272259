#pragma once

#include "Tarn/Core/TemplateBlockPool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Tarn {

class Base;

/**
 * The function a TweenComponent hands its eased value to: a function of (engine object, float)
 * whose captured state lives inside the record, so attaching a callback allocates nothing.
 *
 * Records come from a process-wide pool (TweenCallback::acquire) and go back to it with the
 * component that holds them. Two shapes:
 *  - a plain function object (trivially copyable and destructible, at most 54 bytes) stored in
 *    `storage` with `invoker` calling it; flag bit 15 clear;
 *  - an owning function object with its own destroy operation, living in the storage when it
 *    fits and on the heap otherwise; flag bit 15 (FLAG_OWNING) set, and `owned` in place of
 *    the invoker.
 */
struct TweenCallback {
    static constexpr std::size_t kStorageSize = 54;
    static constexpr std::uint16_t FLAG_OWNING = 0x8000;

    using Invoker = void (*)(TweenCallback* record, Base*& target, float& value);
    /// Operations of an owning function object; destroy frees the object's memory when
    /// `freeMemory` is set (the object lies outside the record's storage).
    struct Owned {
        void (*invoke)(void* object, Base*& target, float& value);
        void (*destroy)(void* object, bool freeMemory);
        bool inStorage; // the object lies in the record's storage, else on the heap
    };

    alignas(8) unsigned char storage[kStorageSize];
    union {
        Invoker invoker;
        const Owned* owned;
    };
    std::uint16_t flags;

    /// A zeroed record from the process-wide pool.
    static TweenCallback* acquire() { return Pool().acquire(); }
    /// Gives a record back: an owning function object is destroyed, the record zeroed. Records
    /// not handed out by the pool are ignored.
    static void release(TweenCallback* record) { Pool().release(record); }

    /// Stores a callable of (Base*& target, float& value), the plain or the owning shape by its
    /// type. Call on a zeroed record.
    template <typename F> void set(F function) {
        using Fn = std::decay_t<F>;
        if constexpr (sizeof(Fn) <= kStorageSize && alignof(Fn) <= 8 &&
                      std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn>) {
            ::new (static_cast<void*>(storage)) Fn(std::move(function));
            invoker = [](TweenCallback* record, Base*& target, float& value) {
                (*std::launder(reinterpret_cast<Fn*>(record->storage)))(target, value);
            };
            flags = 0;
        } else {
            constexpr bool fits = sizeof(Fn) <= kStorageSize && alignof(Fn) <= 8;
            static const Owned ops{[](void* object, Base*& target, float& value) {
                                       (*static_cast<Fn*>(object))(target, value);
                                   },
                                   [](void* object, bool freeMemory) {
                                       if (freeMemory) delete static_cast<Fn*>(object);
                                       else static_cast<Fn*>(object)->~Fn();
                                   },
                                   fits};
            if constexpr (sizeof(Fn) <= kStorageSize && alignof(Fn) <= 8) {
                ::new (static_cast<void*>(storage)) Fn(std::move(function));
            } else {
                Fn* object = new Fn(std::move(function));
                std::memcpy(storage, &object, sizeof(object));
            }
            owned = &ops;
            flags = FLAG_OWNING;
        }
    }

    /// Calls the stored function.
    void invoke(Base*& target, float& value);
    /// Whether a function is stored.
    bool empty() const noexcept { return invoker == nullptr; }

    /// Destroys an owning function object and zeroes the record (the pool's release hook).
    static void clearRecord(TweenCallback* record);

protected:
    friend class TweenComponent;
    static TemplateBlockPool<TweenCallback>& Pool();

private:
    void* ownedObject();
};

static_assert(std::is_trivially_copyable_v<TweenCallback>, "pool records are raw storage");

} // namespace Tarn
