#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Tarn {

struct Event;

/**
 * A registered receiver of engine events (EventManager::EventHandler): a pooled record holding
 * a callable, its flags, the subject it is registered for and its event type.
 *
 * The callable is called as callable(void* subject, Event* event). Small trivially copyable
 * callables are stored as they are; any other callable is stored as a std::function (flag
 * FLAG_FUNCTION), which is destroyed when the record returns to the pool. A callable must not
 * throw: an exception that leaves it ends the program.
 *
 *     auto* h = EventHandler::create([](void*, Event* e) { ... });
 *     auto [handler, id] = events.addHandler(h, 10, subject, 31001);
 */
struct alignas(128) EventHandler {
    using Function = std::function<void(void* subject, Event* event)>;
    using Invoker = void (*)(EventHandler* handler, void** subject, Event** event) noexcept;

    static constexpr std::size_t STORAGE_SIZE = 64;
    static constexpr std::uint16_t FLAG_ONE_SHOT = 0x1;    // removed after its first delivery
    static constexpr std::uint16_t FLAG_FUNCTION = 0x8000; // storage holds a Function

    alignas(16) unsigned char storage[STORAGE_SIZE];
    Invoker invoker;
    std::uint16_t flags;
    void* subject;
    std::uint16_t type;

    /// Takes a record from the handler pool and stores the callable in it. Subject and type are
    /// filled in by EventManager::addHandler.
    template <typename F> static EventHandler* create(F&& callable, bool oneShot = false) {
        using C = std::decay_t<F>;
        static_assert(std::is_invocable_v<C&, void*, Event*>,
                      "an event handler is called with (void* subject, Event* event)");
        EventHandler* handler = acquire();
        if constexpr (std::is_trivially_copyable_v<C> && sizeof(C) <= STORAGE_SIZE &&
                      alignof(C) <= 16) {
            ::new (static_cast<void*>(handler->storage)) C(std::forward<F>(callable));
            handler->invoker = &invokeStored<C>;
        } else {
            static_assert(sizeof(Function) <= STORAGE_SIZE);
            ::new (static_cast<void*>(handler->storage)) Function(std::forward<F>(callable));
            handler->invoker = &invokeStored<Function>;
            handler->flags |= FLAG_FUNCTION;
        }
        if (oneShot) {
            handler->flags |= FLAG_ONE_SHOT;
        }
        return handler;
    }

    /// Calls the stored callable with the handler's subject and the event.
    void invoke(Event* event) noexcept { invoker(this, &subject, &event); }

    bool isOneShot() const noexcept { return (flags & FLAG_ONE_SHOT) != 0; }

    /// Returns a record to the handler pool (releases its function object). Records given to
    /// EventManager::addHandler are returned by the manager when the handler is removed.
    static void release(EventHandler* handler);

private:
    static EventHandler* acquire();

    template <typename C>
    static void invokeStored(EventHandler* handler, void** subject, Event** event) noexcept {
        (*std::launder(reinterpret_cast<C*>(handler->storage)))(*subject, *event);
    }
};

static_assert(sizeof(EventHandler) == 128);

} // namespace Tarn
