#pragma once

#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventHandler.h"
#include "Tarn/Scene/EventHandlerTable.h"
#include "Tarn/Core/TemplateBlockPool.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Tarn {

/**
 * The engine event manager of a context.
 *
 * Any thread may post events and request handler registrations and removals. Once per frame,
 * in the EVENT phase, dispatch() applies the requests, frees the events delivered in the
 * previous EVENT phase, and delivers the events posted since then: by type ascending, within a
 * type by order value descending; for each type, every handler of the type's chain (highest
 * priority first) receives every event of the type in turn. An event with a subject reaches
 * only the handlers registered for that subject; an event without one reaches every handler of
 * its type.
 *
 *     events.post(31001, model, model, 0);                       // any thread
 *     events.addHandler(EventHandler::create(callback), 0, model, 31001);
 */
class EventManager {
public:
    using EventHandler = Tarn::EventHandler;

    /// The process-wide pool of event records (blocks of 128, created on first use).
    struct EventPool {
        static TemplateBlockPool<Event>& Get();
    };
    /// The process-wide pool of handler records (blocks of 128, created on first use).
    struct EventHandlerPool {
        static TemplateBlockPool<EventHandler>& Get();
    };

    EventManager();
    /// Returns the events it still holds and its handlers to their pools.
    ~EventManager();

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    /// Takes an event from the pool, fills it and queues it for the next EVENT phase; returns
    /// it so that the poster may attach a payload before then. Any thread.
    Event* post(std::uint16_t type, void* sender, void* subject, std::uint16_t order);

    /// Registers a handler record (EventHandler::create) for events of the type, about the
    /// subject (null: events without a subject). It receives events from the next EVENT phase
    /// on. Returns the handler and its id. Any thread.
    std::pair<EventHandler*, std::uint32_t> addHandler(EventHandler* handler, std::int32_t priority,
                                                       void* subject, std::uint16_t type);

    /// Removal requests, applied at the next EVENT phase. Any thread.
    void removeHandler(std::uint32_t id);
    void removeHandlersOfSubject(const void* subject);
    void removeHandlersOfType(std::uint16_t type);

    /// A destroyed engine object: its handlers go at the next EVENT phase.
    void notifyDestroyed(const void* object) { removeHandlersOfSubject(object); }

    /// The EVENT phase step. Main thread.
    void dispatch();

    EventHandlerTable& getHandlerTable() noexcept { return mTable; }

    /// Number of events posted since the last dispatch.
    std::size_t getPendingCount() const;

private:
    std::mutex mWriterLock;
    EventHandlerTable mTable;
    std::vector<std::uint32_t> mOneShots;
    mutable std::mutex mEventLock;
    std::uint8_t mWriting = 0;
    std::vector<Event*> mEvents[2];
};

} // namespace Tarn
