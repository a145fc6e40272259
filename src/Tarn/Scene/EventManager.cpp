/*
 * Collects posted events in one of two lists and, in dispatch(), closes that list, sorts it and
 * runs the handler chains over it. mWriting selects the list that post() appends to. Flipping it
 * under the event lock lets the closed list be sorted and walked without that lock while other
 * threads go on posting. Records and handlers come from process-wide pools, and a delivered record
 * is released only at the start of the following dispatch. Registrations and removals are passed
 * to the handler table as requests, which dispatch() applies before it touches any event.
 */
#include "Tarn/Scene/EventManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace Tarn {

// --- pools -----------------------------------------------------------------------------------

namespace {

void createEvent(Event* event) { std::memset(static_cast<void*>(event), 0, 126); }

void resetEvent(Event* event) {
    event->type = 0;
    event->sender = nullptr;
    event->subject = nullptr;
    event->clearPayload();
    event->flags = 0;
    event->order = 0;
}

void createHandler(EventHandler* handler) {
    std::memset(static_cast<void*>(handler), 0, sizeof(EventHandler));
}

void destroyHandlerFunction(EventHandler* handler) {
    // The flag tells whether the raw storage holds a live Function object; without it the bytes
    // must not be destroyed as one.
    if (handler->flags & EventHandler::FLAG_FUNCTION) {
        std::destroy_at(std::launder(reinterpret_cast<EventHandler::Function*>(handler->storage)));
    }
}

void releaseHandler(EventHandler* handler) {
    handler->type = 0;
    // Must run before the storage and flags are zeroed, since it reads both. Once the flags are 0,
    // a second destroyHandlerFunction on the record does nothing.
    destroyHandlerFunction(handler);
    std::memset(handler->storage, 0, sizeof(handler->storage));
    handler->invoker = nullptr;
    handler->flags = 0;
    handler->subject = nullptr;
}

} // namespace

TemplateBlockPool<Event>& EventManager::EventPool::Get() {
    static TemplateBlockPool<Event> pool(&createEvent, nullptr, &resetEvent, &resetEvent);
    return pool;
}

TemplateBlockPool<EventHandler>& EventManager::EventHandlerPool::Get() {
    static TemplateBlockPool<EventHandler> pool(&createHandler, nullptr, &releaseHandler,
                                                &destroyHandlerFunction);
    return pool;
}

EventHandler* EventHandler::acquire() { return EventManager::EventHandlerPool::Get().acquire(); }

void EventHandler::release(EventHandler* handler) {
    EventManager::EventHandlerPool::Get().release(handler);
}

// --- manager ---------------------------------------------------------------------------------

EventManager::EventManager() {
    mOneShots.reserve(32);
    mEvents[0].reserve(32);
    mEvents[1].reserve(32);
    // Both pools exist before the first post or registration, so that they outlive this
    // manager at process exit.
    EventPool::Get();
    EventHandlerPool::Get();
}

EventManager::~EventManager() {
    TemplateBlockPool<Event>& pool = EventPool::Get();
    // One list may hold events already delivered by the last dispatch, the other events still
    // pending; both go back. The lock is not taken, so no thread may still be posting.
    for (auto& list : mEvents) {
        for (Event* event : list) {
            pool.release(event);
        }
    }
}

Event* EventManager::post(std::uint16_t type, void* sender, void* subject, std::uint16_t order) {
    // Two locks in turn, never both: the pool's, then the event lock. The record is invisible
    // to other threads between them.
    Event* event = EventPool::Get().acquire();
    event->type = type;
    event->sender = sender;
    event->subject = subject;
    event->order = order;
    std::lock_guard<std::mutex> lock(mEventLock);
    mEvents[mWriting].push_back(event);
    return event;
}

std::pair<EventHandler*, std::uint32_t> EventManager::addHandler(EventHandler* handler,
                                                                 std::int32_t priority,
                                                                 void* subject,
                                                                 std::uint16_t type) {
    // dispatch() compares the subject stored here with the event's, so it has to match the one in
    // the add request.
    handler->subject = subject;
    handler->type = type;
    // The id is taken now although the handler is linked only at the next update, so the caller
    // can already request its removal by id.
    const std::uint32_t id = mTable.takeId();
    mTable.requestAdd({subject, type, priority, id, handler});
    return {handler, id};
}

void EventManager::removeHandler(std::uint32_t id) { mTable.requestRemoveId(id); }

void EventManager::removeHandlersOfSubject(const void* subject) {
    mTable.requestRemoveSubject(subject);
}

void EventManager::removeHandlersOfType(std::uint16_t type) { mTable.requestRemoveType(type); }

std::size_t EventManager::getPendingCount() const {
    std::lock_guard<std::mutex> lock(mEventLock);
    return mEvents[mWriting].size();
}

void EventManager::dispatch() {
    // Requests made by handlers during the delivery below wait for the next update: a handler
    // added there gets nothing from this delivery, and one removed there stays linked until it
    // ends.
    mTable.update();

    // The list not being written holds what the previous phase delivered.
    std::vector<Event*>* delivered;
    {
        std::lock_guard<std::mutex> lock(mEventLock);
        delivered = &mEvents[mWriting ^ 1];
    }
    TemplateBlockPool<Event>& pool = EventPool::Get();
    for (Event* event : *delivered) {
        pool.release(event);
    }
    // The flip below makes this the list that post() appends to, so it must be empty by then or
    // released records would be delivered again.
    delivered->clear();

    std::vector<Event*>* deliver;
    {
        std::lock_guard<std::mutex> lock(mEventLock);
        // With mWriting 0, list 1 was released above, list 0 is delivered now and mWriting becomes
        // 1. Events posted by handlers go to list 1 and wait for the next dispatch.
        deliver = &mEvents[mWriting];
        mWriting ^= 1;
    }

    // Equal keys keep their posting order; the order among them is not part of the contract.
    std::stable_sort(deliver->begin(), deliver->end(), [](const Event* a, const Event* b) {
        // Sorting by type first makes each type one contiguous run, which the search for runEnd
        // relies on. Type and order pairs 7/1, 5/0, 7/9 become 5/0, 7/9, 7/1.
        if (a->type != b->type) {
            return a->type < b->type;
        }
        return a->order > b->order;
    });

    EventHandlerTable::Cursor& cursor = mTable.cursor();
    // Stays valid through the handler calls, because their posts append to the other list.
    const auto end = deliver->end();
    for (auto run = deliver->begin(); run != end;) {
        const std::uint16_t type = (*run)->type;
        auto runEnd = std::find_if(run, end, [type](const Event* e) { return e->type != type; });
        cursor.chain = 1;
        for (cursor.node = mTable.firstOfType(type); cursor.node != 0;
             cursor.node = mTable.nextOfType(cursor.node)) {
            EventHandler* handler = mTable.getHandler(cursor.node);
            if (!handler) {
                continue;
            }
            for (auto it = run; it != runEnd; ++it) {
                Event* event = *it;
                // A handler registered with a null subject thus receives only events without a
                // subject.
                if (event->subject == nullptr || event->subject == handler->subject) {
                    // A handler must not call dispatch() itself: the nested call would release the
                    // events of the list being walked here.
                    handler->invoke(event);
                    if (handler->isOneShot()) {
                        mOneShots.push_back(cursor.node);
                    }
                }
            }
        }
        run = runEnd;
    }
    cursor.node = 0;

    if (!mOneShots.empty()) {
        std::lock_guard<std::mutex> writer(mWriterLock);
        // Requested after the walk and applied by the update that opens the next dispatch, before
        // further events are delivered.
        mTable.requestRemoveIds(mOneShots);
        mOneShots.clear();
    }
}

} // namespace Tarn
