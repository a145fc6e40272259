#pragma once

#include "Tarn/Core/AddressHash.h"
#include "Tarn/Core/DoubleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Tarn {

struct EventHandler;

/**
 * The handlers of one event manager, chained by event type and by subject.
 *
 * A handler id is the index of its node; node 0 is never given out, so id 0 means none. Each
 * chain is a doubly linked list through the nodes, ordered by priority from highest to lowest;
 * among equal priorities the node linked earlier comes first.
 *
 * Registrations (requestAdd) and removals (requestRemove...) may be requested from any thread
 * at any time; update() applies them on the main thread at the start of a delivery, so the
 * chains never change while they are walked.
 */
class EventHandlerTable {
public:
    struct Node {
        std::uint32_t prevSubject = 0;
        std::uint32_t nextSubject = 0;
        std::uint32_t prevType = 0;
        std::uint32_t nextType = 0;
        std::uint32_t id = 0; // the node's own index, 0 while it is free
        std::int32_t priority = 0;
    };

    struct AddRequest {
        void* subject;
        std::uint16_t type;
        std::int32_t priority;
        std::uint32_t id;
        EventHandler* handler;
    };

    /// A removal request: what to remove, and the registration stamp when it was requested.
    /// It removes only handlers whose ids were taken before it (a stamp at most its own), so a
    /// removal never takes a handler registered after it, for example by a new object at the
    /// address of a destroyed one, or under an id freed and taken again.
    template <typename Key> struct Removal {
        Key key;
        std::uint64_t stamp;
    };
    /// Removal requests: handler ids, subjects and types.
    using RemovalRequests = LockedDoubleBuffer<Removal<std::uint32_t>, Removal<const void*>,
                                               Removal<std::uint16_t>>;

    /// Which node a walk stands on, and in which chain (0 subject, 1 type).
    struct Cursor {
        std::uint32_t node = 0;
        std::uint8_t chain = 1;
    };

    EventHandlerTable();
    /// Returns every handler still linked or waiting to be linked to the handler pool.
    ~EventHandlerTable();

    EventHandlerTable(const EventHandlerTable&) = delete;
    EventHandlerTable& operator=(const EventHandlerTable&) = delete;

    /// Takes an id for a new handler: the most recently freed one, else a new node. Any thread.
    std::uint32_t takeId();
    /// Queues a handler to be linked at the next update. Any thread.
    void requestAdd(const AddRequest& request);

    /// Removal requests by id, subject or type: any thread (the buffer's mutex is taken).
    void requestRemoveId(std::uint32_t id);
    void requestRemoveSubject(const void* subject);
    void requestRemoveType(std::uint16_t type);
    /// Removal requests for several ids at once (the one-shot handlers of a delivery).
    void requestRemoveIds(const std::vector<std::uint32_t>& ids);
    RemovalRequests& getRemovalRequests() noexcept { return mRemovals; }

    /// Applies the add requests in order, then the removals: ids, then subjects, then types.
    /// Main thread.
    void update();

    /// The first node of a type's or a subject's chain, or 0. Main thread.
    std::uint32_t firstOfType(std::uint16_t type) const;
    std::uint32_t firstOfSubject(const void* subject) const;
    /// The next node of a chain after the node, or 0 (read under the node lock).
    std::uint32_t nextOfType(std::uint32_t id) const;
    std::uint32_t nextOfSubject(std::uint32_t id) const;
    /// A copy of a node, read under the node lock.
    Node getNode(std::uint32_t id) const;
    /// The linked handler of an id, or null. Main thread.
    EventHandler* getHandler(std::uint32_t id) const;

    /// Number of linked handlers.
    std::size_t size() const noexcept { return mLinkedCount; }

    Cursor& cursor() noexcept { return mCursor; }

private:
    template <typename T> struct Fnv1a { std::size_t operator()(T value) const noexcept; };

    void link(std::uint32_t id, void* subject, std::uint16_t type);
    void removeNode(std::uint32_t id);
    /// Whether the id's handler was registered no later than the stamp.
    bool takenBy(std::uint32_t id, std::uint64_t stamp) const;
    /// The stamp of the last id taken so far.
    std::uint64_t currentStamp() const;

    mutable std::mutex mNodeLock;
    std::vector<Node> mNodes;
    Cursor mCursor;
    std::unordered_map<const void*, std::uint32_t, AddressHash> mSubjectMap;
    std::unordered_map<std::uint16_t, std::uint32_t, Fnv1a<std::uint16_t>> mTypeMap;
    std::unordered_map<std::uint32_t, const void*, Fnv1a<std::uint32_t>> mHeadSubject;
    std::unordered_map<std::uint32_t, std::uint16_t, Fnv1a<std::uint32_t>> mHeadType;
    std::vector<std::uint32_t> mFreeIds;
    std::vector<std::uint64_t> mStamps; // per id: when it was taken (under the node lock)
    std::uint64_t mLastStamp = 0;       // under the node lock
    std::vector<EventHandler*> mHandlers;
    std::mutex mAddLock;
    std::uint8_t mAddWriting = 0;
    std::vector<AddRequest> mAdds[2];
    RemovalRequests mRemovals;
    std::size_t mLinkedCount = 0;
};

} // namespace Tarn
