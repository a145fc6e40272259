/*
 * Keeps event handlers under integer ids and chains them by subject and by type, highest priority
 * first. Adds and removals are queued under locks and take effect in update(), which links the
 * queued handlers before it applies the removals. takeId() stamps an id with a rising number, and
 * a removal carries the latest stamp at its request, so it does not touch handlers whose ids were
 * taken later. Nodes, stamps and handlers are indexed by the same id, and id 0 stands for none and
 * ends a chain.
 */
#include "Tarn/Scene/EventHandlerTable.h"

#include "Tarn/Scene/EventHandler.h"

namespace Tarn {

// Feeds the value in byte by byte, lowest first, by shifting, so the result does not depend on the
// machine's byte order: 31001 (0x7919) feeds 0x19, then 0x79.
template <typename T> std::size_t EventHandlerTable::Fnv1a<T>::operator()(T value) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        hash ^= (std::uint64_t(value) >> (8 * i)) & 0xffu;
        hash *= 0x100000001b3ull;
    }
    return std::size_t(hash);
}

namespace {

// With at least 16 buckets and a load limit of 0.5, a map takes 8 entries before it has to grow.
template <typename Map> void prepare(Map& map) {
    map.max_load_factor(0.5f);
    map.rehash(16);
}

using TableNode = EventHandlerTable::Node;
using Link = std::uint32_t TableNode::*;

/**
 * One chain (by subject or by type): `firsts` maps a key to the first node of its chain, `heads`
 * maps that first node back to its key, and `prev`/`next` are the chain's links in the nodes.
 */
template <typename Key, typename FirstMap, typename HeadMap> struct Chain {
    // These refer to the table's own containers, so a Chain is a short-lived view and its changes
    // go straight into the table.
    std::vector<TableNode>& nodes;
    FirstMap& firsts;
    HeadMap& heads;
    Link prev;
    Link next;

    // Links the node behind every node of at least its priority (so among equal priorities the
    // node linked earlier comes first).
    void link(std::uint32_t id, Key key) {
        TableNode& node = nodes[id];
        auto found = firsts.find(key);
        if (found == firsts.end()) {
            // The first node of a key needs no link changes: its prev and next are still 0 from
            // the reset in takeId().
            firsts.emplace(key, id);
            heads[id] = key;
            return;
        }
        const std::uint32_t first = found->second;
        std::uint32_t before = 0;
        std::uint32_t after = first;
        // In a chain of priorities 10, 5, 5 a new 7 stops after the 10, a new 5 goes to the end,
        // and a new 20 stops at once with before = 0 and becomes the first node.
        while (after != 0 && nodes[after].priority >= node.priority) {
            before = after;
            after = nodes[after].*next;
        }
        node.*prev = before;
        node.*next = after;
        if (before != 0) nodes[before].*next = id;
        if (after != 0) nodes[after].*prev = id;
        if (before == 0) {
            // The node now leads the chain, so both maps must move from the old first node to it;
            // a stale entry in heads would make unlink treat the old one as a head.
            found->second = id;
            heads.erase(first);
            heads[id] = key;
        }
    }

    void unlink(std::uint32_t id) {
        const TableNode& node = nodes[id];
        if (node.*prev != 0) nodes[node.*prev].*next = node.*next;
        if (node.*next != 0) nodes[node.*next].*prev = node.*prev;
        // A node with a predecessor is not the first of its chain, so neither map mentions it.
        if (node.*prev != 0) {
            return;
        }
        auto head = heads.find(id);
        if (head == heads.end()) {
            return;
        }
        // The key is copied because erasing the entry invalidates the iterator, and the key is
        // still needed to name the next node as first or to drop the chain.
        const Key key = head->second;
        heads.erase(head);
        if (node.*next != 0) {
            firsts[key] = node.*next;
            heads[node.*next] = key;
        } else {
            firsts.erase(key);
        }
    }
};

template <typename Key, typename FirstMap, typename HeadMap> Chain<Key, FirstMap, HeadMap>
chainOf(std::vector<TableNode>& nodes, FirstMap& firsts, HeadMap& heads, Link prev, Link next) {
    return {nodes, firsts, heads, prev, next};
}

} // namespace

EventHandlerTable::EventHandlerTable() {
    mNodes.emplace_back(); // node 0: never given out
    mStamps.push_back(0);
    mHandlers.push_back(nullptr);
    prepare(mSubjectMap);
    prepare(mTypeMap);
    prepare(mHeadSubject);
    prepare(mHeadType);
}

EventHandlerTable::~EventHandlerTable() {
    for (EventHandler* handler : mHandlers) {
        if (handler) {
            EventHandler::release(handler);
        }
    }
    // Queued requests have not reached mHandlers yet, so their handlers are released separately.
    for (auto& list : mAdds) {
        for (const AddRequest& request : list) {
            EventHandler::release(request.handler);
        }
    }
}

// Reserves an id before its handler is linked. Until update() links it the node's own id stays 0,
// which removeNode() takes as free.
std::uint32_t EventHandlerTable::takeId() {
    std::lock_guard<std::mutex> lock(mNodeLock);
    std::uint32_t id;
    if (!mFreeIds.empty()) {
        id = mFreeIds.back();
        mFreeIds.pop_back();
        mNodes[id] = TableNode{};
    } else {
        id = std::uint32_t(mNodes.size());
        mNodes.emplace_back();
        mStamps.push_back(0);
    }
    // A reused id gets a fresh stamp, which shields it from old requests: if a removal of id 7
    // carries stamp 5 and the id is taken again with stamp 6, takenBy(7, 5) is false and the new
    // handler stays.
    mStamps[id] = ++mLastStamp;
    return id;
}

std::uint64_t EventHandlerTable::currentStamp() const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return mLastStamp;
}

bool EventHandlerTable::takenBy(std::uint32_t id, std::uint64_t stamp) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mStamps.size() && mStamps[id] <= stamp;
}

// The table takes over the handler with the request: it is released on removal or by the
// destructor.
void EventHandlerTable::requestAdd(const AddRequest& request) {
    std::lock_guard<std::mutex> lock(mAddLock);
    mAdds[mAddWriting].push_back(request);
}

// The stamp is read before the request is queued: an id taken meanwhile is newer than it.
void EventHandlerTable::requestRemoveId(std::uint32_t id) {
    const std::uint64_t stamp = currentStamp();
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().first.push_back({id, stamp});
}

void EventHandlerTable::requestRemoveIds(const std::vector<std::uint32_t>& ids) {
    const std::uint64_t stamp = currentStamp();
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    auto& list = mRemovals.writeSide().first;
    for (const std::uint32_t id : ids) {
        list.push_back({id, stamp});
    }
}

void EventHandlerTable::requestRemoveSubject(const void* subject) {
    const std::uint64_t stamp = currentStamp();
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().second.push_back({subject, stamp});
}

void EventHandlerTable::requestRemoveType(std::uint16_t type) {
    const std::uint64_t stamp = currentStamp();
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().third.push_back({type, stamp});
}

void EventHandlerTable::update() {
    std::vector<AddRequest>* adds;
    {
        // Swapping the lists under the lock lets requestAdd() go on filling the other one while
        // this one is worked through unlocked. Calls of update() must not overlap.
        std::lock_guard<std::mutex> lock(mAddLock);
        adds = &mAdds[mAddWriting];
        mAddWriting ^= 1;
    }
    for (const AddRequest& request : *adds) {
        {
            // The lock also protects the node reference, since a takeId() on another thread may
            // grow mNodes and move its elements.
            std::lock_guard<std::mutex> lock(mNodeLock);
            TableNode& node = mNodes[request.id];
            node.id = request.id;
            // The priority must be in the node before link(), which sorts by it.
            node.priority = request.priority;
            link(request.id, request.subject, request.type);
        }
        // Ids can be taken without being queued yet, so the array may gain gaps: if 4 arrives
        // before 3, it grows to 5 entries and entry 3 stays null.
        if (mHandlers.size() <= request.id) {
            mHandlers.resize(request.id + 1, nullptr);
        }
        mHandlers[request.id] = request.handler;
        ++mLinkedCount;
    }
    // The handlers now belong to mHandlers; requests left here would be linked again when this
    // list's turn comes back.
    adds->clear();

    RemovalRequests::Side& removals = mRemovals.swap();
    for (const auto& removal : removals.first) {
        if (takenBy(removal.key, removal.stamp)) {
            removeNode(removal.key);
        }
    }
    // A chain may mix older handlers with newer ones: walk it and remove only the older.
    const auto removeChain = [this](std::uint32_t id, std::uint64_t stamp, auto next) {
        while (id != 0) {
            // The next id is read first because removeNode() clears the node's links. The node
            // lock is not held across the loop, as the calls in it lock it themselves.
            const std::uint32_t following = (this->*next)(id);
            if (takenBy(id, stamp)) {
                removeNode(id);
            }
            id = following;
        }
    };
    for (const auto& removal : removals.second) {
        removeChain(firstOfSubject(removal.key), removal.stamp, &EventHandlerTable::nextOfSubject);
    }
    for (const auto& removal : removals.third) {
        removeChain(firstOfType(removal.key), removal.stamp, &EventHandlerTable::nextOfType);
    }
    removals.first.clear();
    removals.second.clear();
    removals.third.clear();
}

// Both chains follow the same steps; the node lock is held.
void EventHandlerTable::link(std::uint32_t id, void* subject, std::uint16_t type) {
    chainOf<const void*>(mNodes, mSubjectMap, mHeadSubject, &TableNode::prevSubject,
                         &TableNode::nextSubject)
            .link(id, subject);
    chainOf<std::uint16_t>(mNodes, mTypeMap, mHeadType, &TableNode::prevType, &TableNode::nextType)
            .link(id, type);
}

void EventHandlerTable::removeNode(std::uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(mNodeLock);
        if (id == 0 || id >= mNodes.size() || mNodes[id].id == 0) {
            return; // out of range, or already free (a one-shot id may be requested twice)
        }
        chainOf<const void*>(mNodes, mSubjectMap, mHeadSubject, &TableNode::prevSubject,
                             &TableNode::nextSubject)
                .unlink(id);
        chainOf<std::uint16_t>(mNodes, mTypeMap, mHeadType, &TableNode::prevType,
                               &TableNode::nextType)
                .unlink(id);
        // The blank node has id 0, so a second removal of the same id returns early and cannot put
        // it on the free list twice.
        mNodes[id] = TableNode{};
        mFreeIds.push_back(id);
    }
    if (id < mHandlers.size() && mHandlers[id]) {
        EventHandler::release(mHandlers[id]);
        mHandlers[id] = nullptr;
        // Counted down just when a handler was present, to match the increment in update().
        --mLinkedCount;
    }
}

// Gives the type's highest-priority handler, or 0 when it has none. The map is read without the
// node lock, so a call must not overlap update().
std::uint32_t EventHandlerTable::firstOfType(std::uint16_t type) const {
    auto it = mTypeMap.find(type);
    return it != mTypeMap.end() ? it->second : 0;
}

std::uint32_t EventHandlerTable::firstOfSubject(const void* subject) const {
    auto it = mSubjectMap.find(subject);
    return it != mSubjectMap.end() ? it->second : 0;
}

std::uint32_t EventHandlerTable::nextOfType(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id].nextType : 0;
}

std::uint32_t EventHandlerTable::nextOfSubject(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id].nextSubject : 0;
}

// Returns a copy, which stays valid after the lock is released even if mNodes grows; an id out of
// range gives a blank node.
EventHandlerTable::Node EventHandlerTable::getNode(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id] : TableNode{};
}

EventHandler* EventHandlerTable::getHandler(std::uint32_t id) const {
    return id < mHandlers.size() ? mHandlers[id] : nullptr;
}

// The operator's body is in this source file, so the key types that other files hash with must be
// instantiated here.
template struct EventHandlerTable::Fnv1a<std::uint16_t>;
template struct EventHandlerTable::Fnv1a<std::uint32_t>;

} // namespace Tarn
